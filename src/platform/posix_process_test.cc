/*
 * Runs real child programs through posix_process_instance() and checks the one int that comes
 * back: an exit status, 128 plus a signal number, or -1 for a failed start. Each test writes a
 * shell script into the fixture's temporary directory; where arguments matter, the script writes
 * them to the file named by the OUT variable, which is read after run() returns. PATH, OUT and the
 * SIGINT handling belong to the whole test process, so a test that changes them undoes it.
 */
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/services.h"
#include "testing/fakes.h"

namespace velk {
namespace {

class PosixProcessTest : public ::testing::Test {
 protected:
  // A small shell script, executable unless told otherwise.
  std::string script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    std::string path = dir / name;
    write_file(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), mode);
    return path;
  }
  int run(const std::vector<std::string>& argv) { return posix_process_instance().run(argv); }

  temp_directory dir;
};

TEST_F(PosixProcessTest, ReturnsTheExitStatus) {
  EXPECT_EQ(run({script("zero", "exit 0")}), 0);
  EXPECT_EQ(run({script("three", "exit 3")}), 3);
}

TEST_F(PosixProcessTest, PassesArgumentsWithoutAShell) {
  std::string out = dir / "args";
  // Each argument is followed by '|', so a split "a b", an expanded $HOME or * would show in the
  // file.
  std::string prog = script("args", "for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$OUT\"");
  setenv("OUT", out.c_str(), 1);
  EXPECT_EQ(run({prog, "a b", "$HOME", ";", "*"}), 0);
  unsetenv("OUT");
  EXPECT_EQ(read_file(out), "a b|$HOME|;|*|");
}

TEST_F(PosixProcessTest, SearchesPath) {
  script("velk-probe-tool", "exit 7");
  const char* old = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  setenv("PATH", (dir.path() + ":" + saved).c_str(), 1);
  int status = run({"velk-probe-tool"});
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(status, 7);
}

TEST_F(PosixProcessTest, AScriptWithoutInterpreterLineRunsThroughTheShell) {
  std::string out = dir / "out";
  std::string prog = dir / "plain-script";
  // Not made by script(), which would add the #! line. Without that line exec fails with ENOEXEC,
  // so status 4 needs a shell to take the file over.
  write_file(prog, "printf '%s|' \"$@\" > \"$OUT\"\nexit 4\n");
  chmod(prog.c_str(), 0755);
  setenv("OUT", out.c_str(), 1);
  EXPECT_EQ(run({prog, "a b", "$HOME"}), 4);
  EXPECT_EQ(read_file(out), "a b|$HOME|");
  // Found along PATH as well.
  const char* old = std::getenv("PATH");
  std::string saved = old ? old : "";
  setenv("PATH", (dir.path() + ":" + saved).c_str(), 1);
  EXPECT_EQ(run({"plain-script", "c"}), 4);
  setenv("PATH", saved.c_str(), 1);
  unsetenv("OUT");
  EXPECT_EQ(read_file(out), "c|");
}

TEST_F(PosixProcessTest, FailedStartsAreMinusOne) {
  struct {
    std::vector<std::string> argv;
    const char* why;
  } cases[] = {
      {{}, "no program"},
      {{""}, "an empty name"},
      {{"velk-no-such-program-anywhere"}, "not found along PATH"},
      {{dir / "missing"}, "no such file"},
      {{script("plain", "exit 0", 0644)}, "not executable"},
      {{dir.path()}, "a directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.argv), -1) << c.why;
}

TEST_F(PosixProcessTest, ChildGetsOrdinarySignalHandling) {
  // This program ignores Ctrl-C; a child it starts must not.
  auto old = signal(SIGINT, SIG_IGN);
  // An ignored signal stays ignored across exec, and the script would then reach exit 0. With
  // default handling it dies: 128 + 2 = 130.
  int status = run({script("interrupted", "kill -INT $$\nexit 0")});
  signal(SIGINT, old);
  EXPECT_EQ(status, 128 + SIGINT);
}

TEST_F(PosixProcessTest, SignalDeathIs128PlusSignal) {
  EXPECT_EQ(run({script("killed", "kill -TERM $$\nexit 0")}), 128 + SIGTERM);
}

}  // namespace
}  // namespace velk
