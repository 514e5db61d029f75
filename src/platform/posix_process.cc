// Child programs: found along PATH, started without a shell, waited for.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "platform/host_names.h"
#include "platform/services.h"

extern char** environ;

namespace velk {

namespace {

// The child gets the signal dispositions of an ordinary program: Ctrl-C
// must reach an editor or a shell even though this program ignores it.
inline constexpr int CHILD_DEFAULT_SIGNALS[] = {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP};

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// Where the search along PATH finds name: the first executable regular file.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/bin:/usr/bin";
  size_t start = 0;
  for (;;) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start,
                                  end == std::string::npos ? std::string::npos : end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

// The directory of the running program, with its trailing '/'; empty when
// the host does not tell.
std::string program_directory() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string path(buffer, size_t(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

class posix_process : public process {
 public:
  int run(const std::vector<std::string>& argv) override {
    if (argv.empty() || argv[0].empty()) return -1;
    // The words reach the child as the host spells names: a file path
    // among them then names the file on disk.
    std::vector<std::string> words;
    for (const std::string& a : argv) words.push_back(host_name(a.c_str()));
    std::vector<char*> args;
    for (const std::string& a : words) args.push_back(const_cast<char*>(a.c_str()));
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
    if (error == ENOEXEC) {
      // An executable script without a "#!" line runs through the command
      // interpreter, as a batch file does and as the shells do it.
      std::string program = find_program(words[0]);
      if (!program.empty()) {
        std::vector<char*> sh_args;
        sh_args.push_back(const_cast<char*>("sh"));
        sh_args.push_back(program.data());
        for (size_t i = 1; i < argv.size(); ++i) sh_args.push_back(args[i]);
        sh_args.push_back(nullptr);
        error = posix_spawn(&pid, "/bin/sh", nullptr, &attr, sh_args.data(), environ);
      }
    }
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

std::string find_beside_program(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return "";
  std::string dir = program_directory();
  if (dir.empty()) return "";
  for (const char* sub : {"", "scripts/"}) {
    std::string candidate = dir + sub + name;
    if (is_executable_file(candidate)) return candidate;
  }
  return "";
}

process& posix_process_instance() {
  static posix_process instance;
  return instance;
}

}  // namespace velk
