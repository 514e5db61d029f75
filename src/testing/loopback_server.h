// A scripted web server on 127.0.0.1 for tests of the real transport: each
// connection plays its script of raw bytes, pauses and closes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velk {

// A listening socket on 127.0.0.1 at a port the system picks; port is set.
int listen_any_port(uint16_t& port);

struct server_step {
  std::string bytes;  // sent as one segment
  int pause_ms = 0;   // waited before sending it
};

struct server_script {
  std::vector<server_step> steps;
  bool read_request = true;  // wait for the empty line of the request first
  bool reset = false;        // end with a reset instead of the orderly close
};

// Splits bytes into segments of size with a pause between them.
server_script in_segments(const std::string& bytes, size_t size, int pause_ms = 0);

class loopback_server {
 public:
  // Serves one connection per script, in order, then stops listening.
  explicit loopback_server(std::vector<server_script> scripts);
  ~loopback_server();
  uint16_t port() const { return port_; }
  // Bytes received per connection, so far.
  std::vector<std::string> requests();
  int connections();

 private:
  void serve();
  int listener_ = -1;
  uint16_t port_ = 0;
  std::vector<server_script> scripts_;
  std::mutex lock_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A port of 127.0.0.1 where nobody listens.
uint16_t closed_port();

}  // namespace velk
