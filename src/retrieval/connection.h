// The connection one request travels on: straight to the server or through
// a proxy, in plain text or inside TLS. Above it the HTTP client sees plain
// text only; below it lies the transport interface.
#pragma once

#include <cstdint>

namespace velk {

// Opens the way to host and port, in TLS when tls; last_host as net_open
// keeps it, and an empty host means the server of the previous connection.
// False with the reason shown and nothing left open.
bool conn_open(char* last_host, bool tls, const char* host, uint16_t port);
bool conn_close();
// As net_read_line, net_read and net_send_text, through the session.
uint16_t conn_read_line(char* buffer, uint16_t size);
uint16_t conn_read(char* buffer, uint16_t size);
uint16_t conn_send_text(const char* text);

// The server of the open (or last) connection: its name as first met, the
// name asked for this time, its port and scheme.
const char* conn_server();
const char* conn_host();
uint16_t conn_port();
bool conn_tls();
// A plain request through a proxy names the whole address in its request line.
bool conn_via_proxy();
// True, with the status line shown, when the answer to a plain request is
// the proxy's own refusal (credentials wanted, the server unreachable).
bool conn_proxy_refused(uint32_t status, const char* status_line);

}  // namespace velk
