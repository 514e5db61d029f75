// The packet-driver kit on a POSIX host: bounded connect and a buffered socket stream.
#include "transport/wattcp_kit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/socket_errors.h"
#include "transport/net.h"
#include "transport/wattcp_config.h"
#include "transport/wattcp_lookup.h"

namespace velk {

namespace {

// The stream is read from the socket in large blocks and handed out in
// whatever sizes the adapter asks for, one byte or a body block.
inline constexpr size_t RECEIVE_BLOCK = 65536;
// Every wait looks at the keyboard this often.
inline constexpr int WATCH_SLICE_MS = 50;
inline constexpr int WAIT_CANCELLED = -1;

// Waits for events on fd at most seconds (negative: no limit); 0 on
// time-out, WAIT_CANCELLED when Esc gave the wait up. The keyboard is looked
// at before the first slice, so a ready socket does not hide an Esc.
int wait_for(int fd, short events, int seconds) {
  pollfd p{fd, events, 0};
  long long left_ms = seconds < 0 ? -1 : seconds * 1000LL;
  for (;;) {
    if (seconds != 0 && net_watch_keys()) return WAIT_CANCELLED;
    int slice = left_ms < 0 || left_ms > WATCH_SLICE_MS ? WATCH_SLICE_MS : int(left_ms);
    if (seconds == 0) slice = 0;
    int n = ::poll(&p, 1, slice);
    if (n > 0) return p.revents;
    if (n < 0 && errno != EINTR) return POLLERR;
    if (n == 0) {
      if (left_ms >= 0) {
        left_ms -= slice;
        if (left_ms <= 0) return 0;
      }
    }
  }
}

class posix_kit : public wattcp_kit {
 public:
  void start() override {
    if (configured_) return;
    char path[512];
    if (wattcp_config_path(path, sizeof path)) wattcp_read_config(path, config_);
    configured_ = true;
  }
  void configure(const wattcp_config& config) {
    config_ = config;
    configured_ = true;
  }
  int socket_delay() override { return config_.sock_delay; }

  uint32_t resolve(const char* host) override {
    int limit = config_.domain_to > 0 ? config_.domain_to : 4 * config_.sock_delay;
    return wattcp_lookup(host, limit);
  }

  int open(uint32_t address, uint16_t port) override {
    close();
#if defined(SOCK_NONBLOCK) && defined(SOCK_CLOEXEC)
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return 0;
#else
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return 0;
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
#endif
    // The request goes out in two small writes; Nagle would hold the second.
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    pending_error_ = 0;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
      if (errno == ENETUNREACH || errno == EHOSTUNREACH || errno == EADDRNOTAVAIL ||
          errno == EAFNOSUPPORT || errno == EACCES || errno == EPERM) {
        net_note_failure(socket_error_reason(errno));
        close();
        return 0;
      }
      pending_error_ = errno;  // a refusal shows at the wait, like a time-out
    }
    head_ = tail_ = 0;
    ended_ = false;
    return 1;
  }

  void set_binary() override {}

  int wait_established(int seconds, int& status) override {
    status = 0;
    int error = fd_ < 0 ? ECONNREFUSED : pending_error_;
    if (error == 0) {
      int events = wait_for(fd_, POLLOUT, seconds);
      socklen_t size = sizeof error;
      if (events == WAIT_CANCELLED)
        error = ECANCELED;
      else if (events == 0)
        error = ETIMEDOUT;
      else if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    }
    if (error == 0) return 0;
    net_note_failure(socket_error_reason(error));
    status = -1;
    close();
    return 1;
  }

  int poll() override {
    if (fd_ < 0) return 0;
    int events = wait_for(fd_, POLLIN, 0);
    return (events & (POLLERR | POLLHUP | POLLNVAL)) ? 0 : 1;
  }

  uint16_t read(char* buffer, uint16_t count) override {
    uint16_t delivered = 0;
    while (delivered < count) {
      if (head_ == tail_ && !fill()) break;
      size_t n = tail_ - head_;
      if (n > size_t(count - delivered)) n = count - delivered;
      std::memcpy(buffer + delivered, receive_ + head_, n);
      head_ += n;
      delivered = uint16_t(delivered + n);
    }
    return delivered;
  }

  uint16_t write(const char* buffer, uint16_t count) override {
    size_t sent = 0;
    while (sent < count) {
      if (fd_ < 0) return 0;
      ssize_t n = ::send(fd_, buffer + sent, count - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += size_t(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        int events = wait_for(fd_, POLLOUT, inactivity());
        if (events == 0) net_note_failure("timed out");
        if (events <= 0 || (events & (POLLERR | POLLHUP | POLLNVAL))) return 0;
      } else {
        net_note_failure(socket_error_reason(errno));
        return 0;
      }
    }
    return count;
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ended_ = true;
    head_ = tail_ = 0;
  }

  // Closing a POSIX socket is complete at once; there is nothing to wait for.
  void wait_closed(int, int& status) override { status = 0; }

 private:
  int inactivity() const { return config_.inactive > 0 ? config_.inactive : -1; }

  // Refills the stream; false once the connection has ended. Only the
  // peer's orderly close is a plain end: a reset, a receive failure, a
  // silence past the inactivity limit and Esc are noted as failures.
  bool fill() {
    head_ = tail_ = 0;
    if (!ended_ && net_watch_keys()) ended_ = true;
    while (!ended_ && fd_ >= 0) {
      ssize_t n = ::recv(fd_, receive_, RECEIVE_BLOCK, 0);
      if (n > 0) {
        tail_ = size_t(n);
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        int events = wait_for(fd_, POLLIN, inactivity());
        if (events > 0) continue;
        if (events == 0) net_note_failure("timed out");
      } else if (n < 0) {
        net_note_failure(socket_error_reason(errno));
      }
      ended_ = true;
    }
    return false;
  }

  wattcp_config config_;
  bool configured_ = false;
  int fd_ = -1;
  int pending_error_ = 0;
  bool ended_ = true;
  char receive_[RECEIVE_BLOCK];
  size_t head_ = 0;
  size_t tail_ = 0;
};

posix_kit& the_posix_kit() {
  static posix_kit kit;
  return kit;
}

wattcp_kit* current_kit = nullptr;

}  // namespace

wattcp_kit& wattcp() { return current_kit ? *current_kit : the_posix_kit(); }
void set_wattcp_kit(wattcp_kit* kit) { current_kit = kit; }
wattcp_kit& posix_wattcp_kit() { return the_posix_kit(); }
void posix_wattcp_configure(const wattcp_config& config) { the_posix_kit().configure(config); }

}  // namespace velk
