// The console of a POSIX host: buffered Shift_JIS output, raw key input.
#pragma once

#include <termios.h>

#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/key_sequences.h"
#include "platform/utf8_transcode.h"

namespace velk {

/// Exposed (rather than kept inside posix_console.cc) so that tests can run
/// one over pipes and pseudo-terminals of their own.
class posix_console : public console {
 public:
  // screen_fd -1: the controlling terminal, opened on first use, or out_fd
  // when there is none.
  posix_console(int in_fd, int out_fd, int screen_fd = -1);
  ~posix_console() override;

  // UTF-8 terminal: output transcoded from Shift_JIS, typed UTF-8 converted.
  void set_utf8(bool on);
  // Raw mode when in_fd is a terminal; false when it is not one.
  bool enter_raw();
  void leave_raw();
  bool raw() const { return raw_; }
  const termios& saved_modes() const { return saved_; }
  // Writes out everything held (a dangling lead byte as '?') and restores
  // the terminal; the console stays usable.
  void finish();

  void write_dos(unsigned char c) override;
  void write_screen(unsigned char c) override;
  void flush() override;
  bool key_waiting() override;
  int read_key() override;
  void suspend() override;
  void resume() override;
  bool is_terminal() override;

 private:
  struct stream {
    int fd = -1;
    bool utf8 = false;
    sjis_to_utf8 stage;
    std::string buffer;
  };
  void put(stream& s, unsigned char c);
  void drain(stream& s);
  int screen_fd();
  // Reads what is there (waiting at most timeout_ms, -1 for ever) into the
  // key queue; sets eof_ at end of input or a hang-up.
  void fill(int timeout_ms);
  // Lets a lone ESC through once the sequence wait is over.
  void settle(bool may_wait);
  [[noreturn]] void end_of_input();

  int in_fd_;
  stream dos_;
  stream screen_;
  bool screen_resolved_ = false;
  bool owns_screen_fd_ = false;
  stream* last_ = nullptr;  // the stream written last, flushed before a switch
  key_decoder decoder_;
  bool utf8_ = false;
  std::deque<int> keys_;
  long long last_byte_ms_ = 0;
  bool eof_ = false;
  bool is_tty_ = false;
  bool raw_ = false;
  termios saved_{};
};

}  // namespace velk
