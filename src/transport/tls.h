// TLS over the open transport connection. Its records travel through
// net_read and net_send, so either adapter carries them; one TLS library
// stands behind these few operations (OpenSSL on this host).
#pragma once

#include <cstdint>

namespace velk {

inline constexpr int TLS_REASON_SIZE = 200;

// Handshake with the server of that name over the connection net_open made:
// the name goes out as SNI, TLS 1.2 or newer, the certificate chain is
// checked against the trust store (SSL_CERT_FILE / SSL_CERT_DIR, else the
// system's) and must name the server. False with a one-line reason; the
// transport connection is left for the caller to close.
bool tls_open(const char* server_name, char* reason, int reason_size);
// Plain text of the session: the count read, 0 at its end or on a failure.
uint16_t tls_read(char* buffer, uint16_t size);
// count, or 0 when the session failed.
uint16_t tls_send(const char* data, uint16_t count);
// Ends the session; the transport connection stays open.
void tls_close();

}  // namespace velk
