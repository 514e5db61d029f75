// URL splitting: an http address into host, port and path.
#include "retrieval/url.h"

#include <cstring>

#include "shell/file_util.h"
#include "shell/text_util.h"

namespace velk {

namespace {

inline constexpr int PATH_MAX_CHARS = 128;

}  // namespace

void url_split(const char* url, char* host, uint16_t& port, char* path) {
  port = 80;
  const char* p = url;
  // The scheme is skipped unread; callers pass only http:// addresses.
  for (int i = 0; i < 7 && *p; ++i) ++p;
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

}  // namespace velk
