// Address resolution: relative addresses joined to the base, "./" and "../"
// taken out; http and https addresses, and "//host" ones, are absolute.
#include "convert/url_resolve.h"

#include <cstdint>
#include <cstring>

#include "retrieval/url.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

int url_resolve(const char* relative, const char* base, char* result) {
  // Everything is built in a generous buffer and refused when the address
  // would not fit the 129 bytes every caller keeps for it.
  char work[4 * URL_SIZE];
  const bool tls = url_is_https(base);
  if (url_is_web(relative) || (relative[0] == '/' && relative[1] == '/')) {
    // Absolute already, or "//host/path" on the base's scheme.
    const char* scheme = url_is_web(relative) ? "" : tls ? "https:" : "http:";
    format_text(work, sizeof work, "%s%s", {scheme, relative});
    if (std::strlen(work) > URL_SIZE - 1) return 0;
    std::strcpy(result, work);
    return 1;
  }
  if (url_has_scheme(relative)) return 0;  // javascript:, ftp:, data: ... are not fetched

  char host[URL_SIZE];
  char path[URL_SIZE];
  uint16_t port = 80;
  url_split(base, host, port, path);
  if (port != default_port(tls))
    format_text(work, sizeof work, "%s%s:%d", {scheme_prefix(tls), host, int(port)});
  else
    format_text(work, sizeof work, "%s%s", {scheme_prefix(tls), host});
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

  const int host_start = int(std::strlen(scheme_prefix(tls)));  // the first byte of the host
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
