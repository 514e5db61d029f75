// Address resolution: relative addresses joined to the base, "./" and "../" taken out.
#include "convert/url_resolve.h"

#include <cstdint>
#include <cstring>

#include "retrieval/url.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

int url_resolve(const char* relative, const char* base, char* result) {
  char host[URL_SIZE];
  char path[URL_SIZE];
  uint16_t port = 80;
  url_split(base, host, port, path);

  // Everything is built in a generous buffer and refused when the address
  // would not fit the 129 bytes every caller keeps for it.
  char work[4 * URL_SIZE];
  if (port != 80)
    format_text(work, sizeof work, "http://%s:%d", {host, int(port)});
  else
    format_text(work, sizeof work, "http://%s", {host});
  if (relative[0] != '/') {
    char* slash = std::strrchr(path, '/');
    if (!slash) return 0;
    if (std::strchr(slash + 1, '.')) slash[1] = '\0';
    std::strcat(work, path);
    size_t len = std::strlen(work);
    if (len == 0 || work[len - 1] != '/') std::strcat(work, "/");
  }
  if (std::strlen(work) + std::strlen(relative) >= sizeof work) return 0;
  std::strcat(work, relative);

  while (char* dot = std::strstr(work, "/./")) std::memmove(dot, dot + 2, std::strlen(dot + 2) + 1);

  const int host_start = 7;  // the first byte after "http://"
  while (char* up = std::strstr(work, "/../")) {
    int at = int(up - work);
    int k = at - 1;
    while (k >= host_start && work[k] != '/') --k;
    if (k < host_start) return 0;
    // From the "/" found up to the "/" that ends "/../".
    std::memmove(work + k, up + 3, std::strlen(up + 3) + 1);
  }
  if (std::strlen(work) > URL_SIZE - 1) return 0;
  std::strcpy(result, work);
  return 1;
}

}  // namespace velk
