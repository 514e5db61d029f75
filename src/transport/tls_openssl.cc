// TLS by OpenSSL over the transport interface: a BIO whose reads and writes
// are net_read and net_send, so no second way onto the network exists.
#include "transport/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "platform/services.h"
#include "transport/net.h"

namespace velk {

namespace {

SSL_CTX* context = nullptr;
BIO_METHOD* transport_method = nullptr;
SSL* session = nullptr;
bool transport_ended = false;  // a read found the end of the connection
bool session_ended = false;    // the session delivered its last byte or failed

// The transport delivers at most 65535 bytes a call; OpenSSL without read
// ahead asks for exactly the bytes of the record it is reading, so a read
// that fills its whole block never waits for bytes that are not coming.
int transport_read(BIO*, char* buffer, int size) {
  if (size <= 0) return 0;
  uint16_t n = net_read(buffer, uint16_t(size > 65535 ? 65535 : size));
  if (n == 0) transport_ended = true;
  return n;
}

int transport_write(BIO*, const char* data, int size) {
  int sent = 0;
  while (sent < size) {
    int n = size - sent > 65535 ? 65535 : size - sent;
    if (net_send(data + sent, uint16_t(n)) == 0) return -1;
    sent += n;
  }
  return sent;
}

long transport_ctrl(BIO*, int command, long, void*) {
  if (command == BIO_CTRL_FLUSH) return 1;  // every write has gone out
  if (command == BIO_CTRL_EOF) return transport_ended ? 1 : 0;
  return 0;
}

int transport_create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

bool ready() {
  if (context) return true;
  transport_method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "velk transport");
  if (!transport_method) return false;
  BIO_meth_set_read(transport_method, transport_read);
  BIO_meth_set_write(transport_method, transport_write);
  BIO_meth_set_ctrl(transport_method, transport_ctrl);
  BIO_meth_set_create(transport_method, transport_create);
  SSL_CTX* made = SSL_CTX_new(TLS_client_method());
  if (!made) return false;
  SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
  SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
  // OpenSSL's own environment variables SSL_CERT_FILE and SSL_CERT_DIR
  // choose the trust store; without them, the system's.
  SSL_CTX_set_default_verify_paths(made);
#ifdef SSL_OP_IGNORE_UNEXPECTED_EOF
  // An HTTP/1.0 body ends where the connection ends, with or without the
  // server's close_notify; a short body is caught by its announced length.
  SSL_CTX_set_options(made, SSL_OP_IGNORE_UNEXPECTED_EOF);
#endif
  context = made;
  return true;
}

bool is_address(const char* name) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, name, bytes) == 1 || inet_pton(AF_INET6, name, bytes) == 1;
}

// The reasons a user can act on, in a few words each.
const char* verify_reason(long result) {
  switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "certificate is not valid yet";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return "unknown issuer: the certificate is not from a trusted authority";
    case X509_V_ERR_CERT_REVOKED:
      return "certificate has been revoked";
    default:
      return X509_verify_cert_error_string(result);
  }
}

// The failures of the handshake itself that say more in other words.
const char* protocol_reason(unsigned long error) {
  if (ERR_GET_LIB(error) != ERR_LIB_SSL) return nullptr;
  switch (ERR_GET_REASON(error)) {
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_NO_PROTOCOLS_AVAILABLE:
      return "the server offers no TLS version from 1.2 on";
    case SSL_R_WRONG_VERSION_NUMBER:
    case SSL_R_PACKET_LENGTH_TOO_LONG:
      return "the server does not answer in TLS";
    default:
      return nullptr;
  }
}

void handshake_reason(const char* server_name, char* reason, int size) {
  long verified = SSL_get_verify_result(session);
  unsigned long error = ERR_peek_last_error();
  const char* text = nullptr;
  if (verified == X509_V_ERR_HOSTNAME_MISMATCH || verified == X509_V_ERR_IP_ADDRESS_MISMATCH) {
    std::snprintf(reason, size_t(size), "wrong name: the certificate is not for %s", server_name);
    ERR_clear_error();
    return;
  }
  if (verified != X509_V_OK)
    text = verify_reason(verified);
  else if (error != 0 && protocol_reason(error))
    text = protocol_reason(error);
  else if (error != 0 && ERR_reason_error_string(error))
    text = ERR_reason_error_string(error);
  else
    text = "the connection ended during the handshake";
  std::snprintf(reason, size_t(size), "%s", text);
  ERR_clear_error();
}

}  // namespace

bool tls_open(const char* server_name, char* reason, int reason_size) {
  tls_close();
  ERR_clear_error();
  if (!server_name[0]) {
    std::snprintf(reason, size_t(reason_size), "no host name to check the certificate against");
    return false;
  }
  if (!ready() || !(session = SSL_new(context))) {
    std::snprintf(reason, size_t(reason_size), "TLS could not be started");
    return false;
  }
  transport_ended = false;
  session_ended = false;
  BIO* bio = BIO_new(transport_method);
  SSL_set_bio(session, bio, bio);
  if (is_address(server_name)) {
    // No SNI for an address; the certificate must name the address itself.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), server_name);
  } else {
    SSL_set_tlsext_host_name(session, server_name);
    SSL_set_hostflags(session, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(session, server_name);
  }
  if (SSL_connect(session) == 1) return true;
  handshake_reason(server_name, reason, reason_size);
  SSL_free(session);
  session = nullptr;
  return false;
}

uint16_t tls_read(char* buffer, uint16_t size) {
  if (!session || size == 0) return 0;
  int n = SSL_read(session, buffer, size);
  if (n > 0) return uint16_t(n);
  session_ended = true;
  if (SSL_get_error(session, n) == SSL_ERROR_SSL) {
    char line[TLS_REASON_SIZE];
    const char* text = ERR_reason_error_string(ERR_peek_last_error());
    std::snprintf(line, sizeof line, "TLS receive error: %s", text ? text : "broken record");
    error_line(line);
    // What came before the broken record is not the whole document.
    net_note_failure("TLS: broken record");
  }
  ERR_clear_error();
  return 0;
}

uint16_t tls_send(const char* data, uint16_t count) {
  if (!session || count == 0) return 0;
  int n = SSL_write(session, data, count);
  ERR_clear_error();
  if (n == int(count)) return count;
  session_ended = true;
  return 0;
}

void tls_close() {
  if (!session) return;
  // A server that ended the body or the session needs no farewell; one
  // left while still sending gets the close_notify.
  if (!session_ended) SSL_shutdown(session);
  SSL_free(session);
  session = nullptr;
  ERR_clear_error();
}

}  // namespace velk
