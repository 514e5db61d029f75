// The packet-driver kit on a POSIX host: its WATTCP.CFG, bounded name
// lookup and connect, and a buffered stream over one TCP socket.
#include "transport/wattcp_kit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/services.h"
#include "platform/socket_errors.h"
#include "transport/net.h"

namespace velk {

namespace {

// The stream is read from the socket in large blocks and handed out in
// whatever sizes the adapter asks for, one byte or a body block.
inline constexpr size_t RECEIVE_BLOCK = 65536;
inline constexpr int MAX_SECONDS = 86400;
// Every wait looks at the keyboard this often.
inline constexpr int WATCH_SLICE_MS = 50;
inline constexpr int WAIT_CANCELLED = -1;

// A name lookup runs on a helper thread so that the wait can be bounded;
// a lookup that outlives its wait finishes on its own and is dropped.
struct lookup_job {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t done_signal = PTHREAD_COND_INITIALIZER;
  char host[256] = {};
  uint32_t address = 0;
  bool done = false;
  int owners = 2;  // the waiter and the helper
};

uint32_t lookup_now(const char* host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return 0;
  uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(result);
  return address;
}

void release(lookup_job* job) {
  pthread_mutex_lock(&job->lock);
  bool last = --job->owners == 0;
  pthread_mutex_unlock(&job->lock);
  if (last) delete job;
}

void* lookup_thread(void* arg) {
  auto* job = static_cast<lookup_job*>(arg);
  uint32_t address = lookup_now(job->host);
  pthread_mutex_lock(&job->lock);
  job->address = address;
  job->done = true;
  pthread_cond_signal(&job->done_signal);
  pthread_mutex_unlock(&job->lock);
  release(job);
  return nullptr;
}

uint32_t lookup_bounded(const char* host, int seconds) {
  auto* job = new lookup_job;
  std::snprintf(job->host, sizeof job->host, "%s", host);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&job->done_signal, &attr);
  pthread_condattr_destroy(&attr);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, lookup_thread, job) != 0) {
    delete job;
    return lookup_now(host);
  }
  pthread_detach(thread);
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += seconds;
  pthread_mutex_lock(&job->lock);
  bool timed_out = false;
  // Waited in slices, so that Esc can give the lookup up.
  while (!job->done && !timed_out) {
    pthread_mutex_unlock(&job->lock);
    bool cancelled = net_watch_keys();
    pthread_mutex_lock(&job->lock);
    if (cancelled || job->done) break;
    timespec slice;
    clock_gettime(CLOCK_MONOTONIC, &slice);
    slice.tv_nsec += WATCH_SLICE_MS * 1000000L;
    if (slice.tv_nsec >= 1000000000L) {
      slice.tv_sec += 1;
      slice.tv_nsec -= 1000000000L;
    }
    bool last = slice.tv_sec > deadline.tv_sec ||
                (slice.tv_sec == deadline.tv_sec && slice.tv_nsec >= deadline.tv_nsec);
    if (last) slice = deadline;
    if (pthread_cond_timedwait(&job->done_signal, &job->lock, &slice) == ETIMEDOUT && last)
      timed_out = true;
  }
  uint32_t address = job->done ? job->address : 0;
  pthread_mutex_unlock(&job->lock);
  release(job);
  return address;
}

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

bool read_number(const char* text, int& value) {
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text, &end, 10);
  if (end == text || errno != 0 || n < 0 || n > MAX_SECONDS) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return false;
  value = int(n);
  return true;
}

bool same_key(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  return *a == *b;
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
    return lookup_bounded(host, limit);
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
      if (events == WAIT_CANCELLED) error = ECANCELED;
      else if (events == 0) error = ETIMEDOUT;
      else if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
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

bool wattcp_config_path(char* path, int size) {
  const char* given = std::getenv("WATTCP_CFG");
  if (given && *given) {
    struct stat st;
    bool directory = stat(given, &st) == 0 && S_ISDIR(st.st_mode);
    size_t n = std::strlen(given);
    if (directory)
      std::snprintf(path, size_t(size), "%s%sWATTCP.CFG", given, given[n - 1] == '/' ? "" : "/");
    else
      std::snprintf(path, size_t(size), "%s", given);
    return true;
  }
  const char* home = std::getenv("DORV");
  if (!home || !*home) return false;
  size_t n = std::strlen(home);
  std::snprintf(path, size_t(size), "%s%src/WATTCP.CFG", home, home[n - 1] == '/' ? "" : "/");
  return true;
}

void wattcp_read_config(const char* path, wattcp_config& config) {
  FILE* f = std::fopen(path, "r");
  if (!f) return;
  char line[256];
  int number = 0;
  while (std::fgets(line, sizeof line, f)) {
    ++number;
    char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    p[std::strcspn(p, "\r\n")] = '\0';
    if (!*p || *p == '#' || *p == ';') continue;
    char* equals = std::strchr(p, '=');
    if (!equals) continue;
    char* key_end = equals;
    while (key_end > p && (key_end[-1] == ' ' || key_end[-1] == '\t')) --key_end;
    *key_end = '\0';
    char* value = equals + 1;
    while (*value == ' ' || *value == '\t') ++value;
    int* target = same_key(p, "SOCKDELAY")    ? &config.sock_delay
                  : same_key(p, "DOMAINTO")   ? &config.domain_to
                  : same_key(p, "INACTIVITY") ? &config.inactive
                                              : nullptr;
    if (!target) continue;  // the kit's other settings
    int n = 0;
    if (!read_number(value, n) || (target == &config.sock_delay && n == 0)) {
      char report[400];
      std::snprintf(report, sizeof report, "%s: line %d: bad value for %s, keeping %d", path,
                    number, p, *target);
      error_line(report);
      continue;
    }
    *target = n;
  }
  std::fclose(f);
}

}  // namespace velk
