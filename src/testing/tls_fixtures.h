// TLS for tests: a certificate authority made on the spot, the server
// certificates it issues, and a scripted TLS server on 127.0.0.1.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/loopback_server.h"

namespace velk {

struct test_certificate {
  std::string cert_pem;
  std::string key_pem;
};

class test_authority {
 public:
  explicit test_authority(const std::string& name);
  ~test_authority();
  test_authority(const test_authority&) = delete;
  test_authority& operator=(const test_authority&) = delete;
  const std::string& pem() const { return pem_; }
  // A server certificate naming name (a host name, or an IPv4 address),
  // valid from now + from to now + to (seconds).
  test_certificate issue(const std::string& name, long from = -3600, long to = 86400) const;

 private:
  void* key_ = nullptr;   // EVP_PKEY
  void* cert_ = nullptr;  // X509
  std::string pem_;
};

struct tls_server_options {
  bool tunnel = false;             // play a proxy first: take a CONNECT, answer 200
  bool old_protocol_only = false;  // offer nothing newer than TLS 1.1
};

// Serves one connection per script, in order: the handshake, then the
// request read up to its empty line, then the script's bytes.
class tls_loopback_server {
 public:
  tls_loopback_server(const test_certificate& certificate, std::vector<server_script> scripts,
                      tls_server_options options = {});
  ~tls_loopback_server();
  uint16_t port() const { return port_; }
  std::vector<std::string> requests();      // plain text received, per handshake done
  std::vector<std::string> tunnels();       // the CONNECT texts received
  std::vector<std::string> server_names();  // SNI per handshake done

 private:
  void serve();
  test_certificate certificate_;
  std::vector<server_script> scripts_;
  tls_server_options options_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::mutex lock_;
  std::vector<std::string> requests_, tunnels_, names_;
  std::thread thread_;
};

}  // namespace velk
