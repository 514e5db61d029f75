// The kit's name lookup, bounded in time by a helper thread.
#include "transport/wattcp_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <cstdio>

#include "transport/net.h"

namespace velk {

namespace {

// The wait looks at the keyboard this often.
inline constexpr long WATCH_SLICE_MS = 50;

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

}  // namespace

uint32_t wattcp_lookup(const char* host, int seconds) {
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
  // Waited in slices, so that Esc can give the lookup up.
  for (bool timed_out = false; !job->done && !timed_out;) {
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
    timed_out = pthread_cond_timedwait(&job->done_signal, &job->lock, &slice) == ETIMEDOUT && last;
  }
  uint32_t address = job->done ? job->address : 0;
  pthread_mutex_unlock(&job->lock);
  release(job);
  return address;
}

}  // namespace velk
