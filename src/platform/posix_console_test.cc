/*
 * Runs posix_console over pipes and pseudo-terminals and compares the keys, output bytes and
 * terminal modes that result. Output is buffered, so a test writes, makes a call that flushes, and
 * then looks in the pipe with take. Key bytes are sent before read_key is called, because on an
 * open but empty input it waits without limit. Cases that end the program run in a child process,
 * through EXPECT_EXIT or fork, and are judged by the exit code.
 */
#include "platform/posix_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace velk {
namespace {

struct pipe_pair {
  pipe_pair() {
    int fds[2];
    if (pipe(fds) == 0) {
      read_end = fds[0];
      write_end = fds[1];
      // Without this, the last read in take would block on an empty pipe while the write end is
      // open.
      fcntl(read_end, F_SETFL, O_NONBLOCK);
    }
  }
  ~pipe_pair() {
    close_write();
    if (read_end >= 0) close(read_end);
  }
  void close_write() {
    if (write_end >= 0) close(write_end);
    // The destructor calls close_write again; -1 keeps it from closing a descriptor number that
    // may since have been reused.
    write_end = -1;
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(write(write_end, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Everything written so far, without waiting.
  std::string take() {
    std::string out;
    char buffer[512];
    ssize_t n;
    while ((n = read(read_end, buffer, sizeof buffer)) > 0) out.append(buffer, n);
    return out;
  }
  int read_end = -1;
  int write_end = -1;
};

// The parts of a console that tests talk to: keys in, DOS and screen out.
struct console_rig {
  pipe_pair keys, dos, screen;
  // Declared after the pipes, so it is destroyed before them and its final finish still writes to
  // open descriptors.
  posix_console con{keys.read_end, dos.write_end, screen.write_end};
  void write_dos(const std::string& bytes) {
    for (char c : bytes) con.write_dos(static_cast<unsigned char>(c));
  }
  void write_screen(const std::string& bytes) {
    for (char c : bytes) con.write_screen(static_cast<unsigned char>(c));
  }
  std::vector<int> read_keys(size_t n) {
    std::vector<int> out;
    while (out.size() < n) out.push_back(con.read_key());
    return out;
  }
};

TEST(PosixConsole, OutputIsHeldUntilAKeyIsAskedFor) {
  console_rig rig;
  rig.write_dos("menu> ");
  // Six bytes are far below OUTPUT_BUFFER, so nothing is written until key_waiting flushes.
  EXPECT_EQ(rig.dos.take(), "");
  EXPECT_FALSE(rig.con.key_waiting());
  EXPECT_EQ(rig.dos.take(), "menu> ");
}

TEST(PosixConsole, StreamsGoToTheirOwnPlaces) {
  console_rig rig;
  rig.write_dos("dos");
  rig.write_screen("screen");
  rig.con.flush();
  EXPECT_EQ(rig.dos.take(), "dos");
  EXPECT_EQ(rig.screen.take(), "screen");
}

TEST(PosixConsole, StreamsOnOneTerminalKeepTheirOrder) {
  pipe_pair keys, out;
  posix_console con(keys.read_end, out.write_end, out.write_end);
  for (char c : std::string("ab")) con.write_dos(c);
  for (char c : std::string("cd")) con.write_screen(c);
  // Each change of stream drains the other one first: "ab" goes out at 'c' and "cd" at 'e',
  // leaving only 'e' for the flush.
  con.write_dos('e');
  con.flush();
  EXPECT_EQ(out.take(), "abcde");
}

TEST(PosixConsole, RawBytesOrUtf8ByLocale) {
  const std::string sjis = "\x1b[1m\x8a\xbf\x8e\x9a\x1b[m\r\n";
  console_rig raw;
  raw.write_dos(sjis);
  raw.con.flush();
  EXPECT_EQ(raw.dos.take(), sjis);

  console_rig utf8;
  utf8.con.set_utf8(true);
  utf8.write_screen(sjis);
  utf8.con.flush();
  EXPECT_EQ(utf8.screen.take(), "\x1b[1m漢字\x1b[m\r\n");
}

TEST(PosixConsole, DoubleByteCharacterSplitAcrossAFlush) {
  console_rig rig;
  rig.con.set_utf8(true);
  rig.con.write_dos(0x82);
  // The lead byte is held in the transcoding stage, not in the buffer, so flush has nothing to
  // write and the pair can still be completed.
  rig.con.flush();
  EXPECT_EQ(rig.dos.take(), "");
  rig.con.write_dos(0xa0);
  rig.con.flush();
  EXPECT_EQ(rig.dos.take(), "あ");
  rig.con.write_dos(0x82);
  rig.con.finish();  // at exit a dangling lead byte still shows
  EXPECT_EQ(rig.dos.take(), "?");
}

TEST(PosixConsole, KeysFromAPipe) {
  console_rig rig;
  EXPECT_FALSE(rig.con.key_waiting());
  rig.keys.send("q\r\x7f\x1b[A");
  EXPECT_TRUE(rig.con.key_waiting());
  // Six bytes make five codes: DEL becomes 0x08, and the three bytes of the arrow key become 0 and
  // SCAN_UP.
  EXPECT_EQ(rig.read_keys(5), (std::vector<int>{'q', '\r', 0x08, 0, SCAN_UP}));
}

TEST(PosixConsole, TwoCodeKeyLeavesItsSecondCodeWaiting) {
  console_rig rig;
  rig.keys.send("\x1b[B");
  EXPECT_EQ(rig.con.read_key(), 0);
  EXPECT_TRUE(rig.con.key_waiting());
  EXPECT_EQ(rig.con.read_key(), SCAN_DOWN);
  EXPECT_FALSE(rig.con.key_waiting());
}

TEST(PosixConsole, LoneEscapeArrivesAfterAShortWait) {
  console_rig rig;
  rig.keys.send("\x1b");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.con.read_key(), 0x1b);
  // The console counts in whole milliseconds and may end its wait slightly early by this clock,
  // hence the 5 ms of slack.
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(ESCAPE_WAIT_MS - 5));
  EXPECT_FALSE(rig.con.key_waiting());
}

TEST(PosixConsole, KeyWaitingSeesALoneEscapeOnceItsTimeIsUp) {
  console_rig rig;
  rig.keys.send("\x1b");
  EXPECT_FALSE(rig.con.key_waiting());  // could still become an arrow key
  // The wait counts from when the byte was read, so the key_waiting call above starts it. Without
  // that call the ESC would be read only after the sleep and would still be pending.
  std::this_thread::sleep_for(std::chrono::milliseconds(ESCAPE_WAIT_MS + 20));
  EXPECT_TRUE(rig.con.key_waiting());
  EXPECT_EQ(rig.con.read_key(), 0x1b);
}

TEST(PosixConsole, EscapeSequenceSplitAcrossReads) {
  console_rig rig;
  rig.keys.send("\x1b[");
  EXPECT_FALSE(rig.con.key_waiting());
  rig.keys.send("6~x");
  EXPECT_EQ(rig.read_keys(3), (std::vector<int>{0, SCAN_PAGE_DOWN, 'x'}));
}

TEST(PosixConsole, Utf8TypingArrivesAsShiftJis) {
  console_rig rig;
  rig.con.set_utf8(true);
  rig.keys.send("あé\r");
  // The first character gives two Shift_JIS bytes and the second, which has no such form, gives no
  // key, so three codes are all there is to read.
  EXPECT_EQ(rig.read_keys(3), (std::vector<int>{0x82, 0xa0, '\r'}));
}

using PosixConsoleDeathTest = ::testing::Test;

TEST(PosixConsoleDeathTest, EndOfInputEndsTheProgramWithCodeOne) {
  console_rig rig;
  rig.keys.send("a");
  rig.keys.close_write();
  EXPECT_EQ(rig.con.read_key(), 'a');
  EXPECT_TRUE(rig.con.key_waiting());  // so that a waiting loop goes on to read
  rig.write_dos("bye");
  // The child process inherits the buffered "bye" and writes it to the shared pipe before it
  // exits. The copy in this process is still held, so take sees the text once.
  EXPECT_EXIT(rig.con.read_key(), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(rig.dos.take(), "bye");  // written out before the end
}

TEST(PosixConsoleDeathTest, EscapeAtEndOfInputIsStillDelivered) {
  console_rig rig;
  rig.keys.send("\x1b");
  rig.keys.close_write();
  // The closed pipe wakes the poll in settle at once, and end of input expires the pending ESC
  // without the full wait.
  EXPECT_EQ(rig.con.read_key(), 0x1b);
  EXPECT_EXIT(rig.con.read_key(), ::testing::ExitedWithCode(1), "");
}

// A pseudo-terminal pair; the slave is what the program sees as its terminal.
struct pty_pair {
  pty_pair() {
    // O_NOCTTY keeps the pair from becoming the controlling terminal. tcgetpgrp then fails on the
    // slave, which is_terminal takes as a terminal without jobs, so enter_raw goes ahead. If a
    // step here fails, slave stays -1, which the tests check first.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~pty_pair() {
    if (slave >= 0) close(slave);
    close_master();
  }
  void close_master() {
    if (master >= 0) close(master);
    master = -1;
  }
  termios modes() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  int master = -1;
  int slave = -1;
};

// Compares the four flag words and the two c_cc entries that enter_raw sets; the other control
// characters are left out.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(PosixConsoleTerminal, RawModeAndItsRestoration) {
  pty_pair pty;
  ASSERT_GE(pty.slave, 0);
  termios before = pty.modes();
  pipe_pair out;
  posix_console con(pty.slave, out.write_end, out.write_end);
  ASSERT_TRUE(con.enter_raw());

  termios raw = pty.modes();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_oflag & ONLCR, 0u);  // CR LF reaches the terminal as written
  EXPECT_EQ(raw.c_oflag & OPOST, before.c_oflag & OPOST);

  con.suspend();
  EXPECT_TRUE(same_modes(pty.modes(), before));
  // resume builds the raw modes from those saved by the first enter_raw and does not read them
  // anew, so finish can still restore the original ones.
  con.resume();
  EXPECT_TRUE(same_modes(pty.modes(), raw));
  con.finish();
  EXPECT_TRUE(same_modes(pty.modes(), before));
}

TEST(PosixConsoleTerminal, EnterArrivesAsCarriageReturn) {
  pty_pair pty;
  ASSERT_GE(pty.slave, 0);
  pipe_pair out;
  posix_console con(pty.slave, out.write_end, out.write_end);
  ASSERT_TRUE(con.enter_raw());
  // Outside raw mode the terminal could turn the CR into LF, make a signal of 0x03 and take 0x7f
  // as an erase.
  ASSERT_EQ(write(pty.master, "\r\x03\x7f", 3), 3);
  EXPECT_EQ(con.read_key(), '\r');
  EXPECT_EQ(con.read_key(), 0x03);  // Ctrl-C is only a key
  EXPECT_EQ(con.read_key(), 0x08);
  EXPECT_TRUE(con.is_terminal());  // a person types here
  con.finish();
}

TEST(PosixConsoleTerminal, NotATerminalStaysAsItIs) {
  pipe_pair keys, out;
  posix_console con(keys.read_end, out.write_end, out.write_end);
  EXPECT_FALSE(con.enter_raw());
  EXPECT_FALSE(con.raw());
  EXPECT_FALSE(con.is_terminal());  // scripted keys, never to be dropped
  con.suspend();
  // is_tty_ was never set, so resume does not try raw mode.
  con.resume();
  EXPECT_FALSE(con.raw());
}

TEST(PosixConsoleTerminal, HangUpEndsTheProgramWithCodeOne) {
  pty_pair pty;
  ASSERT_GE(pty.slave, 0);
  termios before = pty.modes();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A master left open here would keep the pair alive, and the parent's close would cause no
    // hang-up.
    close(pty.master);
    posix_console con(pty.slave, pty.slave, pty.slave);
    con.enter_raw();
    // Held until read_key flushes it, which is after enter_raw, so its arrival tells the parent
    // that the modes have been changed.
    con.write_screen('R');
    con.read_key();
    _exit(99);  // never reached: read_key ends the program
  }
  pollfd ready{pty.master, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 5000), 1);  // the child is in raw mode now
  termios during = pty.modes();
  EXPECT_FALSE(same_modes(during, before));
  // With the last master descriptor closed, the child's poll wakes, its read finds the hang-up and
  // read_key exits with 1.
  pty.close_master();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace velk
