// Advisory locks by flock(2) on lock files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/file_lock.h"

namespace velk {
namespace {

// The locks this process holds. flock conflicts between two descriptors of
// one process as well, so a nested take must reuse the first.
struct held_lock {
  std::string path;
  int fd = -1;
  int depth = 0;
};
std::vector<held_lock>& held_locks() {
  static std::vector<held_lock> locks;
  return locks;
}

int env_ms(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long ms = std::strtol(v, &end, 10);
  return (end && *end == '\0' && ms >= 0 && ms <= 3600000) ? int(ms) : fallback;
}

void sleep_ms(int ms) {
  struct timespec ts {
    ms / 1000, long(ms % 1000) * 1000000L
  };
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

int lock_wait_ms() { return env_ms("VELK_LOCK_WAIT_MS", 10000); }

void test_step_pause() {
  static const int ms = env_ms("VELK_TEST_STEP_MS", 0);
  if (ms > 0) sleep_ms(ms);
}

bool file_lock::acquire(const char* path, int wait_ms) {
  release();
  auto& locks = held_locks();
  for (size_t i = 0; i < locks.size(); ++i) {
    if (locks[i].fd >= 0 && locks[i].path == path) {
      ++locks[i].depth;
      slot_ = int(i);
      return true;
    }
  }
  // The holder removes the lock file when it lets go, so a lock taken on a
  // file that is no longer the one at path is let go and taken again.
  int fd = -1;
  const int step = 20;
  for (int waited = 0;;) {
    if (fd < 0) fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // No lock file can be made where the files it guards cannot be written
    // either: the operation goes on and meets its own file error.
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat held, now;
      if (::fstat(fd, &held) == 0 && ::stat(path, &now) == 0 && held.st_dev == now.st_dev &&
          held.st_ino == now.st_ino)
        break;
      ::close(fd);
      fd = -1;
      continue;
    }
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= wait_ms) {
      ::close(fd);
      return false;
    }
    sleep_ms(step);
    waited += step;
  }
  for (size_t i = 0; i < locks.size(); ++i) {
    if (locks[i].fd < 0) {
      locks[i] = {path, fd, 1};
      slot_ = int(i);
      return true;
    }
  }
  locks.push_back({path, fd, 1});
  slot_ = int(locks.size() - 1);
  return true;
}

void file_lock::release() {
  if (slot_ < 0) return;
  held_lock& h = held_locks()[size_t(slot_)];
  slot_ = -1;
  if (--h.depth > 0) return;
  // Removed while still held, then let go by closing the descriptor.
  ::unlink(h.path.c_str());
  ::close(h.fd);
  h.fd = -1;
  h.path.clear();
}

}  // namespace velk
