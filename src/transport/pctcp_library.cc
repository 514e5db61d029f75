// The resident-kernel socket library on a POSIX host, over the host's own BSD sockets.
#include "transport/pctcp_library.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/services.h"
#include "transport/net.h"

namespace velk {

namespace {

// A peer that stays silent this long has gone: the kernel's own time-out,
// so that a server that never answers cannot hold the run for ever.
int inactivity_seconds = 300;

bool timed_out() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// The kernel's waits look at the keyboard this often, so that Esc can give
// a wait up (the library then fails the call with ECANCELED).
inline constexpr int WATCH_SLICE_MS = 50;

// True when fd has the events within the inactivity limit; errno says why
// not (ETIMEDOUT, ECANCELED).
bool wait_ready(int fd, short events) {
  long long left_ms = inactivity_seconds * 1000LL;
  for (;;) {
    if (net_watch_keys()) {
      errno = ECANCELED;
      return false;
    }
    pollfd p{fd, events, 0};
    int slice = left_ms > WATCH_SLICE_MS ? WATCH_SLICE_MS : int(left_ms);
    int n = ::poll(&p, 1, slice);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the call itself reports it
    if (n == 0 && (left_ms -= slice) <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
  }
}

class host_sockets : public pctcp_library {
 public:
  int kernel_present() override {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    ::close(fd);
    return 1;
  }

  bool gethostbyname(const char* host, uint8_t address[4]) override {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return false;
    std::memcpy(address, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, 4);
    freeaddrinfo(result);
    return true;
  }

  int socket(int family, int type, int protocol) override {
    int fd = ::socket(family == 2 ? AF_INET : family, type == 1 ? SOCK_STREAM : type, protocol);
    if (fd < 0) return fd;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    timeval limit{inactivity_seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return fd;
  }

  int connect(int descriptor, const uint8_t* address, int length) override {
    // The library's layout: family (2, little-endian), port and address in
    // network order, zeros.
    if (length < 8) {
      errno = EINVAL;
      return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_port, address + 2, 2);
    std::memcpy(&to.sin_addr, address + 4, 4);
    // Started without blocking, so that the wait is the kernel's time-out
    // watched in slices.
    int flags = fcntl(descriptor, F_GETFL);
    fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    int r = ::connect(descriptor, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (r < 0 && (errno == EINPROGRESS || errno == EINTR)) {
      if (wait_ready(descriptor, POLLOUT)) {
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        r = error == 0 ? 0 : -1;
        errno = error;
      }
    }
    int saved = errno;
    fcntl(descriptor, F_SETFL, flags);
    errno = saved;
    return r;
  }

  int recv(int descriptor, char* buffer, int count, int flags) override {
    ssize_t n = -1;
    if (wait_ready(descriptor, POLLIN)) {
      do n = ::recv(descriptor, buffer, size_t(count), flags);
      while (n < 0 && errno == EINTR);
    }
    if (n < 0 && (timed_out() || errno == ETIMEDOUT)) {
      // Reported once; every later receive sees the end of the connection.
      ::shutdown(descriptor, SHUT_RDWR);
      errno = ETIMEDOUT;
    }
    return int(n);
  }

  int send(int descriptor, const char* buffer, int count, int flags) override {
    // The library sends everything it is given before it returns.
    int sent = 0;
    while (sent < count) {
      if (!wait_ready(descriptor, POLLOUT)) return -1;
      ssize_t n = ::send(descriptor, buffer + sent, size_t(count - sent), flags | MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        if (timed_out()) errno = ETIMEDOUT;
        return -1;
      }
      sent += int(n);
    }
    return sent;
  }

  int close_socket(int descriptor) override { return ::close(descriptor); }

  void perror(const char* text) override {
    // Console output is buffered; what was printed before must come first
    // when both streams end on one terminal.
    std::string line = std::string(text) + ": " + std::strerror(errno);
    error_line(line.c_str());
  }
};

host_sockets host_library;
pctcp_library* current = nullptr;

}  // namespace

pctcp_library& pctcp() { return current ? *current : host_library; }
void set_pctcp_library(pctcp_library* library) { current = library; }
void pctcp_host_inactivity(int seconds) { inactivity_seconds = seconds > 0 ? seconds : 300; }

}  // namespace velk
