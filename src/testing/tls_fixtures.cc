// The test authority and the scripted TLS server, by OpenSSL.
#include "testing/tls_fixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>

#include "testing/loopback_server.h"

namespace velk {

namespace {

// Makes P-256 certificates in memory and plays scripts over TLS with them. An authority signs
// itself once, keeps its key, and signs what it issues; certificate and key leave as PEM text, so
// callers own no OpenSSL objects. The server parses that PEM into a context on its own thread,
// then takes each connection through an optional tunnel exchange, the handshake, the request and
// the steps. One lock guards the three result lists, which the accessors copy.
EVP_PKEY* new_key() { return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"); }

void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
  // The certificate takes its own copy of the extension, so this one is freed here; -1 appends it
  // at the end.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// issuer null: self-signed.
X509* new_cert(EVP_PKEY* key, const std::string& name, X509* issuer, EVP_PKEY* issuer_key,
               long from, long to) {
  // Shared by every authority in the process, so certificates of one issuer differ in serial
  // number.
  static long serial = 1;
  X509* cert = X509_new();
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  // Both limits are seconds relative to now, so a negative to yields a certificate that has
  // already expired.
  X509_gmtime_adj(X509_getm_notBefore(cert), from);
  X509_gmtime_adj(X509_getm_notAfter(cert), to);
  X509_set_pubkey(cert, key);
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject,
                             "CN",
                             MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name.c_str()),
                             -1,
                             -1,
                             0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : subject);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The hash below is taken from the subject's public key and the authority key id from the
  // issuer's certificate, so the key must be set before this point.
  X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
  add_extension(cert, &ctx, NID_subject_key_identifier, "hash");
  if (!issuer) {
    add_extension(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert, &ctx, NID_authority_key_identifier, "keyid:always");
    add_extension(cert, &ctx, NID_basic_constraints, "CA:FALSE");
    add_extension(cert, &ctx, NID_ext_key_usage, "serverAuth");
    in_addr address;
    bool numeric = inet_pton(AF_INET, name.c_str(), &address) == 1;
    add_extension(cert, &ctx, NID_subject_alt_name, (numeric ? "IP:" : "DNS:") + name);
  }
  // The signature covers all fields and extensions, so it comes last. Without an issuer key the
  // certificate's own key signs.
  X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // data points into the BIO's memory, so the text is copied before the BIO is freed.
  std::string text(data, size_t(n));
  BIO_free(bio);
  return text;
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher is given, so the key is written unencrypted and reads back without a passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string text(data, size_t(n));
  BIO_free(bio);
  return text;
}

// Reads up to the empty line that ends a request head.
std::string read_head(int fd) {
  // One byte is taken at a time so that nothing after the empty line leaves the socket: the
  // client's first TLS bytes may follow, and the handshake must find them there.
  std::string text;
  char c;
  while (text.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) text.push_back(c);
  return text;
}

SSL_CTX* server_context(const test_certificate& certificate, const tls_server_options& options) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  BIO* bio = BIO_new_mem_buf(certificate.cert_pem.data(), int(certificate.cert_pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  bio = BIO_new_mem_buf(certificate.key_pem.data(), int(certificate.key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  // The context holds its own references to both, so the local ones are released.
  X509_free(cert);
  EVP_PKEY_free(key);
  if (options.old_protocol_only) {
    // At its default level OpenSSL 3 refuses TLS 1.1 and older, so the range below would leave no
    // usable protocol.
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
  }
  return ctx;
}

}  // namespace

test_authority::test_authority(const std::string& name) {
  EVP_PKEY* key = new_key();
  // Valid from one day ago for 30 days ahead, which contains the default span of issued
  // certificates.
  X509* cert = new_cert(key, name, nullptr, nullptr, -86400, 30 * 86400);
  key_ = key;
  cert_ = cert;
  pem_ = pem_of(cert);
}

test_authority::~test_authority() {
  X509_free(static_cast<X509*>(cert_));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

test_certificate test_authority::issue(const std::string& name, long from, long to) const {
  EVP_PKEY* key = new_key();
  X509* cert =
      new_cert(key, name, static_cast<X509*>(cert_), static_cast<EVP_PKEY*>(key_), from, to);
  test_certificate made{pem_of(cert), pem_of(key)};
  X509_free(cert);
  EVP_PKEY_free(key);
  return made;
}

tls_loopback_server::tls_loopback_server(const test_certificate& certificate,
                                         std::vector<server_script> scripts,
                                         tls_server_options options)
    : certificate_(certificate), scripts_(std::move(scripts)), options_(options) {
  listener_ = listen_any_port(port_);
  thread_ = std::thread([this] { serve(); });
}

tls_loopback_server::~tls_loopback_server() {
  // The thread uses the listener until it returns; the join may last until every script is played
  // or a 10 second wait for a client runs out.
  thread_.join();
  close(listener_);
}

std::vector<std::string> tls_loopback_server::requests() {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

std::vector<std::string> tls_loopback_server::tunnels() {
  std::lock_guard<std::mutex> hold(lock_);
  return tunnels_;
}

std::vector<std::string> tls_loopback_server::server_names() {
  std::lock_guard<std::mutex> hold(lock_);
  return names_;
}

void tls_loopback_server::serve() {
  SSL_CTX* ctx = server_context(certificate_, options_);
  for (const server_script& script : scripts_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;  // the client never came
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) break;
    // Bounds each blocking receive and send to 5 seconds, including those inside the handshake, so
    // a silent client cannot hold the thread forever.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (options_.tunnel) {
      std::string head = read_head(fd);
      {
        std::lock_guard<std::mutex> hold(lock_);
        tunnels_.push_back(head);
      }
      const char answer[] = "HTTP/1.0 200 Connection established\r\n\r\n";
      // The array's closing NUL is left out; sent along, it would stand before the server's first
      // TLS record and break the handshake.
      send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
    }
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    // A failed handshake uses up its script and adds no request or server name, though its tunnel
    // text stays recorded.
    if (SSL_accept(ssl) == 1) {
      const char* sni = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
      std::string received;
      char buffer[4096];
      while (script.read_request && received.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, size_t(n));
      }
      {
        std::lock_guard<std::mutex> hold(lock_);
        // Both lists grow under one hold, so equal indexes mean the same connection; a client
        // without SNI adds an empty name.
        names_.push_back(sni ? sni : "");
        requests_.push_back(received);
      }
      for (const server_step& step : script.steps) {
        if (step.pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(step.pause_ms));
        // A step without bytes is a pause alone; SSL_write is not called with a zero length.
        if (!step.bytes.empty() && SSL_write(ssl, step.bytes.data(), int(step.bytes.size())) <= 0)
          break;
      }
      // Sends the close notice that lets the client tell a finished reply from a truncated one,
      // without waiting for the client's own.
      SSL_shutdown(ssl);
    }
    // The error queue belongs to the thread, so leftovers of this connection would otherwise reach
    // the next one.
    ERR_clear_error();
    SSL_free(ssl);
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it.
    close(fd);
  }
  SSL_CTX_free(ctx);
}

}  // namespace velk
