// The console of a POSIX host. Output is buffered per stream and written
// before every key wait; keys come from a raw terminal through key_decoder.
#include "platform/posix_console.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host_names.h"
#include "platform/services.h"

namespace velk {

namespace {

inline constexpr size_t OUTPUT_BUFFER = 4096;

// What the signal handler needs, kept where it can reach it without locks.
termios g_saved_modes;
termios g_raw_modes;
int g_tty_fd = -1;
volatile sig_atomic_t g_raw = 0;

void on_terminating_signal(int) {
  if (g_raw) tcsetattr(g_tty_fd, TCSANOW, &g_saved_modes);
  _exit(1);
}

// After a stop from outside, the shell has put the terminal back to normal.
void on_continue(int) {
  if (g_raw) tcsetattr(g_tty_fd, TCSANOW, &g_raw_modes);
}

long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 1000);
    } else {
      return;  // a closed reader or a broken terminal: the output is lost
    }
  }
}

bool codeset_is_utf8() {
  // Only the character set is asked for; the program itself keeps the C
  // locale so that ctype functions never reinterpret Shift_JIS bytes.
  if (!setlocale(LC_CTYPE, "")) return false;
  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
  setlocale(LC_CTYPE, "C");
  return utf8;
}

posix_console* g_instance = nullptr;

void finish_at_exit() {
  if (g_instance) g_instance->finish();
}

}  // namespace

posix_console::posix_console(int in_fd, int out_fd, int screen_fd) : in_fd_(in_fd) {
  dos_.fd = out_fd;
  if (screen_fd >= 0) {
    screen_.fd = screen_fd;
    screen_resolved_ = true;
  }
}

posix_console::~posix_console() {
  finish();
  if (owns_screen_fd_) close(screen_.fd);
}

void posix_console::set_utf8(bool on) {
  utf8_ = on;
  dos_.utf8 = on;
  screen_.utf8 = on;
  decoder_ = key_decoder(on);
}

bool posix_console::enter_raw() {
  // A background job that changed the terminal's modes would be stopped by
  // SIGTTOU, and would take the modes from under the shell's foreground job.
  if (!is_terminal()) return false;
  if (!is_tty_) {
    if (tcgetattr(in_fd_, &saved_) != 0) return false;
    is_tty_ = true;
  }
  termios modes = saved_;
  // Enter arrives as CR, Ctrl-C, Ctrl-S and the like as plain bytes.
  modes.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  modes.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // The program ends its lines with CR LF itself; the terminal must not add
  // a second CR.
  modes.c_oflag &= ~tcflag_t(ONLCR | OCRNL | ONLRET);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  g_saved_modes = saved_;
  g_raw_modes = modes;
  g_tty_fd = in_fd_;
  // TCSANOW: waiting for output to drain could hang on a stalled terminal.
  if (tcsetattr(in_fd_, TCSANOW, &modes) != 0) return false;
  raw_ = true;
  g_raw = 1;
  return true;
}

void posix_console::leave_raw() {
  if (!raw_) return;
  g_raw = 0;
  tcsetattr(in_fd_, TCSANOW, &saved_);
  raw_ = false;
}

void posix_console::finish() {
  dos_.stage.finish(dos_.buffer);
  screen_.stage.finish(screen_.buffer);
  flush();
  leave_raw();
}

int posix_console::screen_fd() {
  if (!screen_resolved_) {
    screen_resolved_ = true;
    screen_.fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    owns_screen_fd_ = screen_.fd >= 0;
    if (!owns_screen_fd_) screen_.fd = dos_.fd;
  }
  return screen_.fd;
}

void posix_console::put(stream& s, unsigned char c) {
  // Both streams may end on the same terminal: keep their order.
  if (last_ && last_ != &s) drain(*last_);
  last_ = &s;
  if (s.utf8)
    s.stage.put(c, s.buffer);
  else
    s.buffer += char(c);
  if (s.buffer.size() >= OUTPUT_BUFFER) drain(s);
}

void posix_console::drain(stream& s) {
  if (s.buffer.empty()) return;
  write_all(s.fd, s.buffer.data(), s.buffer.size());
  s.buffer.clear();
}

void posix_console::write_dos(unsigned char c) { put(dos_, c); }

void posix_console::write_screen(unsigned char c) {
  screen_fd();
  put(screen_, c);
}

void posix_console::flush() {
  if (last_ == &dos_) {
    drain(screen_);
    drain(dos_);
  } else {
    drain(dos_);
    drain(screen_);
  }
}

void posix_console::fill(int timeout_ms) {
  if (eof_) return;
  pollfd p{in_fd_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready <= 0) return;  // nothing yet, or a signal: the caller asks again
  unsigned char bytes[256];
  ssize_t n = read(in_fd_, bytes, sizeof bytes);
  if (n > 0) {
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(bytes[i], keys_);
    last_byte_ms_ = now_ms();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    eof_ = true;  // end of input, a hang-up (EIO) or no input at all
  }
}

void posix_console::settle(bool may_wait) {
  while (decoder_.pending()) {
    long long left = ESCAPE_WAIT_MS - (now_ms() - last_byte_ms_);
    if (left <= 0 || eof_) {
      decoder_.expire(keys_);
      return;
    }
    if (!may_wait) return;
    fill(int(left));
  }
}

bool posix_console::key_waiting() {
  flush();
  if (keys_.empty() && !eof_) {
    fill(0);
    settle(false);
  }
  // At end of input the next read_key ends the program, so a waiting loop
  // cannot spin.
  return !keys_.empty() || eof_;
}

int posix_console::read_key() {
  flush();
  for (;;) {
    if (!keys_.empty()) {
      int key = keys_.front();
      keys_.pop_front();
      return key;
    }
    if (decoder_.pending()) {
      settle(true);
    } else if (eof_) {
      end_of_input();
    } else {
      fill(-1);
    }
  }
}

void posix_console::end_of_input() {
  finish();
  std::exit(1);
}

void posix_console::suspend() {
  flush();
  leave_raw();
}

// Only the terminal's foreground job hears its keys: a run started in the
// background must not read them (that would stop it). A terminal that is
// not the controlling one has no jobs.
bool posix_console::is_terminal() {
  if (isatty(in_fd_) != 1) return false;
  pid_t foreground = tcgetpgrp(in_fd_);
  return foreground < 0 || foreground == getpgrp();
}

void posix_console::resume() {
  if (is_tty_) enter_raw();
}

console& posix_console_instance() {
  // Never destroyed: output written by exit handlers must still get out.
  if (!g_instance) g_instance = new posix_console(STDIN_FILENO, STDOUT_FILENO);
  return *g_instance;
}

void posix_console_start() {
  static bool started = false;
  if (started) return;
  started = true;
  posix_console& con = static_cast<posix_console&>(posix_console_instance());
  // File names follow the same character set as the terminal.
  bool utf8 = codeset_is_utf8();
  con.set_utf8(utf8);
  set_host_names_utf8(utf8);

  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  // A closed reader of the output, or a dropped connection, is reported as
  // a failed write instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = on_terminating_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = on_continue;
  action.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &action, nullptr);

  con.enter_raw();
  std::atexit(finish_at_exit);
}

void error_line(const char* text) {
  sys().console->flush();
  std::string line = text;
  // A terminal in raw mode no longer turns LF into CR LF.
  line += isatty(STDERR_FILENO) ? "\r\n" : "\n";
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace velk
