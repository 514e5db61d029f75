// URL splitting: a web address into host, port and path; telling the
// schemes apart.
#include "retrieval/url.h"

#include <cstring>

#include "shell/file_util.h"
#include "shell/text_util.h"

namespace velk {

namespace {

inline constexpr int PATH_MAX_CHARS = 128;

}  // namespace

void url_split(const char* url, char* host, uint16_t& port, char* path) {
  // Past "https://" the default port is 443; any other scheme of seven
  // characters is skipped unread, as callers pass only web addresses.
  bool tls = url_is_https(url);
  port = default_port(tls);
  const char* p = url;
  for (int i = 0; i < (tls ? 8 : 7) && *p; ++i) ++p;
  char* h = host;
  while (*p && *p != ':' && *p != '/') *h++ = *p++;
  *h = '\0';
  if (*p == ':') {
    ++p;
    uint32_t number = 0;
    while (is_digit(*p)) number = number * 10 + uint32_t(*p++ - '0');
    port = uint16_t(number);
    p = std::strchr(p, '/');
  }
  if (!p || !*p) {
    std::strcpy(path, "/");
    return;
  }
  copy_trimmed(path, p, PATH_MAX_CHARS);
  if (char* fragment = std::strchr(path, '#')) *fragment = '\0';
}

bool url_is_https(const char* url) { return starts_with_nocase(url, "https://"); }

bool url_is_web(const char* url) { return starts_with_nocase(url, "http://") || url_is_https(url); }

bool url_has_scheme(const char* text) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(text[0])) return false;
  const char* p = text + 1;
  while (letter(*p) || is_digit(*p) || *p == '+' || *p == '-' || *p == '.') ++p;
  return *p == ':';
}

}  // namespace velk
