// The kit's settings file WATTCP.CFG: where it is, and its reader.
#include "transport/wattcp_config.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/services.h"

namespace velk {

namespace {

// Finds the kit's settings file through the environment and reads its KEY = VALUE lines into a
// config the caller has already filled with defaults. A field changes only when its line holds a
// good value, so a file that cannot be opened leaves the config as it was. When a key is repeated,
// the last good value wins.
inline constexpr int MAX_SECONDS = 86400;

// strtol skips leading blanks itself and the loop below allows trailing ones, so " 12 " gives 12,
// while "12s", "-1", "86401" and an empty text are refused and value is left alone.
bool read_number(const char* text, int& value) {
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text, &end, 10);
  if (end == text || errno != 0 || n < 0 || n > MAX_SECONDS) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return false;
  value = int(n);
  return true;
}

bool same_key(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  return *a == *b;
}

}  // namespace

bool wattcp_config_path(char* path, int size) {
  const char* given = std::getenv("WATTCP_CFG");
  // An empty variable counts as unset, which also keeps the index n - 1 below in range.
  if (given && *given) {
    struct stat st;
    bool directory = stat(given, &st) == 0 && S_ISDIR(st.st_mode);
    size_t n = std::strlen(given);
    if (directory)
      std::snprintf(path, size_t(size), "%s%sWATTCP.CFG", given, given[n - 1] == '/' ? "" : "/");
    else
      std::snprintf(path, size_t(size), "%s", given);
    return true;
  }
  const char* home = std::getenv("DORV");
  if (!home || !*home) return false;
  size_t n = std::strlen(home);
  std::snprintf(path, size_t(size), "%s%src/WATTCP.CFG", home, home[n - 1] == '/' ? "" : "/");
  return true;
}

void wattcp_read_config(const char* path, wattcp_config& config) {
  FILE* f = std::fopen(path, "r");
  if (!f) return;
  char line[256];
  int number = 0;
  while (std::fgets(line, sizeof line, f)) {
    ++number;
    char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    p[std::strcspn(p, "\r\n")] = '\0';
    if (!*p || *p == '#' || *p == ';') continue;
    char* equals = std::strchr(p, '=');
    if (!equals) continue;
    char* key_end = equals;
    while (key_end > p && (key_end[-1] == ' ' || key_end[-1] == '\t')) --key_end;
    *key_end = '\0';
    char* value = equals + 1;
    while (*value == ' ' || *value == '\t') ++value;
    int* target = same_key(p, "SOCKDELAY")    ? &config.sock_delay
                  : same_key(p, "DOMAINTO")   ? &config.domain_to
                  : same_key(p, "INACTIVITY") ? &config.inactive
                                              : nullptr;
    if (!target) continue;  // the kit's other settings
    int n = 0;
    // Zero is refused for SOCKDELAY alone: a connect would get no time to finish, whereas a zero
    // DOMAINTO means four times SOCKDELAY and a zero INACTIVITY means no limit.
    if (!read_number(value, n) || (target == &config.sock_delay && n == 0)) {
      char report[400];
      std::snprintf(report,
                    sizeof report,
                    "%s: line %d: bad value for %s, keeping %d",
                    path,
                    number,
                    p,
                    *target);
      error_line(report);
      continue;
    }
    *target = n;
  }
  std::fclose(f);
}

}  // namespace velk
