// Choosing the proxy of a request from http_proxy, https_proxy and no_proxy.
#include "retrieval/proxy.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "retrieval/url.h"
#include "shell/console.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

// "name://" as opposed to the "host:port" of a bare proxy address.
bool names_scheme(const char* text) {
  return url_has_scheme(text) && std::strncmp(std::strchr(text, ':'), "://", 3) == 0;
}

// The lower-case name first, as curl and wget read it.
const char* setting(const char* lower_name, const char* upper_name) {
  const char* value = std::getenv(lower_name);
  if (!value || !*value) value = std::getenv(upper_name);
  return value && *value ? value : nullptr;
}

bool same_tail(const char* host, size_t host_length, const char* name, size_t length) {
  if (length == 0 || length > host_length) return false;
  const char* tail = host + host_length - length;
  if (!equal_nocase_n(tail, name, length)) return false;
  return length == host_length || tail[-1] == '.';
}

bool in_range(const char* host, const char* entry, size_t length) {
  const char* slash = static_cast<const char*>(std::memchr(entry, '/', length));
  char network[32];
  size_t n = size_t(slash - entry);
  if (n >= sizeof network) return false;
  std::memcpy(network, entry, n);
  network[n] = '\0';
  const char* digits = slash + 1;
  const char* end = entry + length;
  int bits = 0;
  for (const char* d = digits; d < end; ++d) {
    if (!is_digit(*d) || bits > 32) return false;
    bits = bits * 10 + (*d - '0');
  }
  in_addr a{}, b{};
  if (digits == end || bits > 32 || inet_pton(AF_INET, host, &a) != 1 ||
      inet_pton(AF_INET, network, &b) != 1)
    return false;
  uint32_t mask = bits == 0 ? 0 : 0xFFFFFFFFu << (32 - bits);
  return (ntohl(a.s_addr) & mask) == (ntohl(b.s_addr) & mask);
}

bool entry_matches(const char* host, const char* entry, size_t length) {
  if (length == 1 && entry[0] == '*') return true;
  if (std::memchr(entry, '/', length)) return in_range(host, entry, length);
  // "*.example.com" and ".example.com" mean what "example.com" means.
  if (length > 1 && entry[0] == '*' && entry[1] == '.') entry += 2, length -= 2;
  while (length > 0 && entry[0] == '.') ++entry, --length;
  while (length > 0 && entry[length - 1] == '.') --length;
  size_t host_length = std::strlen(host);
  while (host_length > 0 && host[host_length - 1] == '.') --host_length;
  return same_tail(host, host_length, entry, length);
}

void report_unusable(const char* name, const char* value) {
  char text[MSG_BUFFER_SIZE];
  std::snprintf(text, sizeof text, "Proxy setting %s not usable: %.80s", name, value);
  put_text(text, true);
}

}  // namespace

bool no_proxy_matches(const char* list, const char* host) {
  const char* p = list;
  while (*p) {
    while (*p == ',' || *p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p && *p != ',' && *p != ' ' && *p != '\t') ++p;
    if (p > start && entry_matches(host, start, size_t(p - start))) return true;
  }
  return false;
}

bool proxy_parse(const char* text, proxy_route& route) {
  route = proxy_route{};
  char copy[512];
  copy_trimmed(copy, text, sizeof copy - 1);
  for (size_t n = std::strlen(copy); n > 0 && (copy[n - 1] == ' ' || copy[n - 1] == '\t');)
    copy[--n] = '\0';
  const char* p = copy;
  if (starts_with_nocase(p, "http://"))
    p += 7;
  else if (names_scheme(p))
    return false;  // https://, socks5:// ...: not a proxy velk can speak to
  // Credentials before the host are not sent: a proxy that wants them
  // refuses with its reason.
  const char* end = p + std::strcspn(p, "/");
  for (const char* at = end; at > p; --at)
    if (at[-1] == '@') {
      p = at;
      break;
    }
  size_t n = std::strcspn(p, ":/");
  if (n == 0 || n >= sizeof route.host) return false;
  std::memcpy(route.host, p, n);
  route.host[n] = '\0';
  route.port = PROXY_PORT;
  if (p[n] == ':') {
    const char* digits = p + n + 1;
    uint32_t number = 0;
    int count = 0;
    for (; is_digit(*digits) && number <= 65535; ++digits, ++count)
      number = number * 10 + uint32_t(*digits - '0');
    if (count == 0 || number == 0 || number > 65535 || (*digits && *digits != '/')) return false;
    route.port = uint16_t(number);
  }
  route.use = true;
  return true;
}

bool proxy_for(bool tls, const char* host, proxy_route& route) {
  route = proxy_route{};
  const char* name = tls ? "https_proxy" : "http_proxy";
  const char* value = tls ? setting("https_proxy", "HTTPS_PROXY")
                          : setting("http_proxy", "HTTP_PROXY");
  if (!value) return true;
  const char* exceptions = setting("no_proxy", "NO_PROXY");
  if (exceptions && no_proxy_matches(exceptions, host)) return true;
  if (proxy_parse(value, route)) return true;
  report_unusable(name, value);
  return false;
}

}  // namespace velk
