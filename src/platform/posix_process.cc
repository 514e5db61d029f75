// Child programs: found along PATH, started without a shell, waited for.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/services.h"

extern char** environ;

namespace velk {

namespace {

// The child gets the signal dispositions of an ordinary program: Ctrl-C
// must reach an editor or a shell even though this program ignores it.
inline constexpr int CHILD_DEFAULT_SIGNALS[] = {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP};

class posix_process : public process {
 public:
  int run(const std::vector<std::string>& argv) override {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : CHILD_DEFAULT_SIGNALS) sigaddset(&defaults, s);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &no_mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid;
    // glibc reports a failed exec here (not found, not executable).
    int error = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (error != 0) return -1;

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) {
      return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }
};

}  // namespace

process& posix_process_instance() {
  static posix_process instance;
  return instance;
}

}  // namespace velk
