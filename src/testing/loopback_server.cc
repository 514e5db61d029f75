// The scripted loopback web server of the transport tests.
#include "testing/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace velk {

int listen_any_port(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
  listen(fd, 16);
  socklen_t size = sizeof at;
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
  port = ntohs(at.sin_port);
  return fd;
}

// The last segment holds the remainder: 10 bytes at size 4 give 4, 4 and 2. size must be above
// zero or the loop never advances; empty bytes give no steps.
server_script in_segments(const std::string& bytes, size_t size, int pause_ms) {
  server_script script;
  for (size_t at = 0; at < bytes.size(); at += size)
    script.steps.push_back({bytes.substr(at, size), pause_ms});
  return script;
}

loopback_server::loopback_server(std::vector<server_script> scripts)
    : scripts_(std::move(scripts)) {
  listener_ = listen_any_port(port_);
  thread_ = std::thread([this] { serve(); });
}

loopback_server::~loopback_server() {
  // The thread polls and accepts on the listener, so it must end before the descriptor is closed.
  thread_.join();
  close(listener_);
}

std::vector<std::string> loopback_server::requests() {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

int loopback_server::connections() {
  std::lock_guard<std::mutex> hold(lock_);
  return int(requests_.size());
}

void loopback_server::serve() {
  for (const server_script& script : scripts_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return;  // the client never came
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Added on accept, so a client that sends nothing still counts as a connection.
      requests_.emplace_back();
    }
    std::string received;
    // The whole text is searched each time, since the empty line may be split between two
    // receives.
    while (script.read_request && received.find("\r\n\r\n") == std::string::npos) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 5000) <= 0) break;
      char buffer[4096];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, size_t(n));
      std::lock_guard<std::mutex> hold(lock_);
      requests_.back() = received;
    }
    for (const server_step& step : script.steps) {
      if (step.pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(step.pause_ms));
      if (send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) < 0) break;
    }
    if (script.reset) {
      // A zero linger time makes the close a reset.
      linger hard{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close(fd);
  }
}

uint16_t closed_port() {
  uint16_t port;
  int fd = listen_any_port(port);
  close(fd);
  return port;
}

}  // namespace velk
