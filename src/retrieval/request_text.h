// The texts of one request: the request line, the header block, and the
// CONNECT that opens a tunnel through a proxy.
#pragma once

#include <cstdint>

namespace velk {

// Large enough for an absolute address of a 128-byte host and path.
inline constexpr int REQUEST_TEXT_SIZE = 512;

// "GET " target " HTTP/1.0" CR LF.
void request_line_text(char* out, int size, const char* target);
// "User-Agent: DORV/1.00", then "Host: " host (":" port unless the
// scheme's own), each with CR LF, then the empty line.
void request_header_text(char* out, int size, const char* host, uint16_t port, bool tls);
// The address of path on the server, for the request line to a proxy.
void absolute_target(char* out, int size, bool tls, const char* host, uint16_t port,
                     const char* path);
// "CONNECT host:port HTTP/1.0" and its headers, through to the empty line.
void connect_request_text(char* out, int size, const char* host, uint16_t port);

}  // namespace velk
