// The bytes of a request. HTTP/1.0 as ever; the Host line lets a server of
// many names find the one asked for.
#include "retrieval/request_text.h"

#include <cstdio>

#include "retrieval/url.h"

namespace velk {

namespace {

inline constexpr const char* PRODUCT = "DORV";
inline constexpr const char* VERSION = "1.00";

// host, or host:port when the port is not the scheme's own.
void host_text(char* out, int size, const char* host, uint16_t port, bool tls) {
  if (port == default_port(tls))
    std::snprintf(out, size_t(size), "%s", host);
  else
    std::snprintf(out, size_t(size), "%s:%d", host, int(port));
}

}  // namespace

void request_line_text(char* out, int size, const char* target) {
  std::snprintf(out, size_t(size), "GET %s %s\r\n", target, "HTTP/1.0");
}

void request_header_text(char* out, int size, const char* host, uint16_t port, bool tls) {
  char name[REQUEST_TEXT_SIZE];
  host_text(name, sizeof name, host, port, tls);
  std::snprintf(out, size_t(size), "User-Agent: %s/%s\r\nHost: %s\r\n\r\n", PRODUCT, VERSION, name);
}

void absolute_target(char* out, int size, bool tls, const char* host, uint16_t port,
                     const char* path) {
  char name[REQUEST_TEXT_SIZE];
  host_text(name, sizeof name, host, port, tls);
  std::snprintf(out,
                size_t(size),
                "%s%s%s%s",
                scheme_prefix(tls),
                name,
                path[0] == '/' ? "" : "/",
                path);
}

void connect_request_text(char* out, int size, const char* host, uint16_t port) {
  std::snprintf(out,
                size_t(size),
                "CONNECT %s:%d HTTP/1.0\r\nHost: %s:%d\r\nUser-Agent: %s/%s\r\n\r\n",
                host,
                int(port),
                host,
                int(port),
                PRODUCT,
                VERSION);
}

}  // namespace velk
