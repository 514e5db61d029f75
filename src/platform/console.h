// The console service of the host: byte output and raw key input.
#pragma once

namespace velk {

/// Abstract so that menus and readers can be driven by scripted keys in tests.
class console {
 public:
  virtual ~console() = default;
  // The DOS character service: standard output, which may be redirected.
  virtual void write_dos(unsigned char c) = 0;
  // The PC/AT video BIOS and the PC-98 console: the controlling terminal,
  // or standard output when there is none.
  virtual void write_screen(unsigned char c) = 0;
  virtual void flush() = 0;
  // True when a key can be read without waiting (a zero-timeout poll).
  virtual bool key_waiting() = 0;
  // One key without echo, blocking. Cursor and function keys arrive as two
  // codes, 0 then a code. At end of input the real console restores the
  // terminal and ends the program with exit code 1; it never returns then.
  virtual int read_key() = 0;
  // Around a child program: the terminal in its normal mode, then raw again.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // True when the keys come from a terminal, that is from a person; false
  // for scripted input, which must be read in order and never dropped.
  virtual bool is_terminal() { return false; }
};

}  // namespace velk
