// Text layout of the HTML converter: the pending output line, its
// alignment and item markers, and where an over-long line breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/kanji_code_scan.h"

namespace velk {

class file;

inline constexpr int LINE_WIDTH = 79;

inline constexpr int16_t ALIGN_NOLF = 0;
inline constexpr int16_t ALIGN_LEFT = 1;
inline constexpr int16_t ALIGN_CENTER = 2;
inline constexpr int16_t ALIGN_RIGHT = 3;

inline constexpr int16_t LIST_ORDERED = 0;
inline constexpr int16_t LIST_BULLET = 1;
inline constexpr int16_t LIST_DEFINITION = 2;
inline constexpr int16_t LIST_MENU = 3;
inline constexpr int16_t LIST_DIR = 4;

inline constexpr int16_t NUM_DECIMAL = 0;
inline constexpr int16_t NUM_UPPER_ALPHA = 1;
inline constexpr int16_t NUM_LOWER_ALPHA = 2;
inline constexpr int16_t NUM_UPPER_ROMAN = 3;
inline constexpr int16_t NUM_LOWER_ROMAN = 4;

inline constexpr int16_t MARK_NONE = 0;
inline constexpr int16_t MARK_LIST = 1;
inline constexpr int16_t MARK_ITEM = 2;
inline constexpr int16_t MARK_TERM = 3;
inline constexpr int16_t MARK_DEF = 4;

inline constexpr uint16_t MODE_TEXT = 0x01;
inline constexpr uint16_t MODE_ANCHOR = 0x20;
inline constexpr uint16_t MODE_LIST = 0x40;
inline constexpr uint16_t MODE_PRE = 0x80;

struct text_format {
  int16_t indent = 0;
  int16_t align = ALIGN_LEFT;
  int16_t width = LINE_WIDTH;
};

struct list_state {
  int16_t kind = LIST_ORDERED;
  int16_t counter = 1;
  int16_t style = NUM_DECIMAL;
  int16_t marker = MARK_NONE;
  int16_t depth = 0;
};

// The output line being built. It never holds more than PENDING_MAX bytes:
// text that would not fit first pushes out whole lines (see make_room).
inline constexpr int PENDING_SIZE = 159;
inline constexpr int PENDING_MAX = PENDING_SIZE - 1;

struct pending_line {
  char text[PENDING_SIZE] = {};
  int length = 0;
  // Before this position no "&" can still become a character reference.
  int clean = 0;

  void clear() {
    length = 0;
    clean = 0;
    text[0] = '\0';
  }
  bool empty() const { return length == 0; }
};

// How many of the n bytes at text come before the first LF; they are copied
// to dst, and so may be some of the n bytes after them.
size_t copy_to_lf(const char* text, size_t n, char* dst, scan_path path);
// The same for n < 16 with 16 bytes readable at text and 16 of room at
// dst, where the bytes after those copied may be written too.
size_t copy_short_to_lf(const char* text, size_t n, char* dst, scan_path path);

// Buffered text-mode output: a line end is CR LF. Write failures are
// remembered and reported by the owner.
class text_output {
 public:
  explicit text_output(file* target) : target_(target) {}
  ~text_output() { flush(); }
  text_output(const text_output&) = delete;
  text_output& operator=(const text_output&) = delete;

  void write(const char* text, size_t n);
  // write for a text with at least 16 bytes readable at it: a short one
  // goes in as one block.
  void write_padded(const char* text, size_t n);
  void blanks(int n) {
    if (n > 0) put_blanks(n);
  }
  void line_end() { put_raw("\r\n", 2); }
  bool flush();
  bool failed() const { return failed_; }

 private:
  void put_raw(const char* bytes, size_t n) {
    if (n > SIZE - used_) {
      put_through(bytes, n);
      return;
    }
    std::memcpy(buffer_ + used_, bytes, n);
    used_ += n;
  }
  void put_through(const char* bytes, size_t n);
  void write_lines(const char* text, size_t n);
  void put_blanks(int n);
  static constexpr size_t SIZE = 1 << 16;
  file* target_;
  char buffer_[SIZE];
  size_t used_ = 0;
  bool failed_ = false;
};

// Writes the pending line with its alignment and the item marker, and
// clears it. An empty line writes nothing.
void emit_text(pending_line& line, text_output& out, const text_format& format, list_state& list);
inline void emit_line(pending_line& line, text_output& out, const text_format& format,
                      list_state& list) {
  if (!line.empty()) emit_text(line, out, format, list);
}
// Where an over-long line is cut: an offset into text[0, length).
int find_line_break(const char* text, int length, int indent);
// Offset of the bracket that closes the group opened at text[at], or -1.
int find_closing_bracket(const char* text, int length, int at, char closer);
// The same searches with the form of their block tests named; they may
// read, but never take, the bytes up to text[readable), readable >= length.
int find_line_break(const char* text, int length, int indent, int readable, scan_path path);
int find_closing_bracket(const char* text, int length, int at, char closer, int readable,
                         scan_path path);
// The runs the break search passes over at once, from p to the first byte
// its steps must look at: ordinary single bytes and blanks (no bracket
// opener or lead byte) before end, and from a character's first byte, characters
// of a lead byte and the byte after it, whatever that is, while their
// first byte lies before end.
int plain_run(const unsigned char* s, int p, int end, int readable, scan_path path);
int pair_run(const unsigned char* s, int p, int end, int readable, scan_path path);
// The cut actually made: find_line_break, and where that cannot shorten
// the line (it returns the start), a hard break at the available width,
// at least one character.
int line_cut(const char* text, int length, int indent);
// Cuts the pending line at line_cut, writes the first part and keeps the
// rest as the new pending line.
void wrap_line(pending_line& line, text_output& out, const text_format& format, list_state& list);
// Wraps until n more bytes fit; a line that cannot be shortened because
// the indentation leaves no room is written whole.
void make_room(pending_line& line, int n, text_output& out, const text_format& format,
               list_state& list);
// Appends text, making room first. Inline, since most of what the tags
// append is a byte or two known where it is appended.
inline void append_pending(pending_line& line, const char* text, int n, text_output& out,
                           const text_format& format, list_state& list) {
  if (n > PENDING_MAX) n = PENDING_MAX;
  if (line.length + n > PENDING_MAX) make_room(line, n, out, format, list);
  std::memcpy(line.text + line.length, text, size_t(n));
  line.length += n;
  line.text[line.length] = '\0';
}

// Writes the marker of the next item, right-aligned in 5 columns, and
// advances an ordered list's counter.
void list_marker(list_state& list, text_output& out);
// Numerals for 1 to 999 and 1 to 9999; other numbers give the empty text.
void roman_numeral(int n, char* result);
void decimal_digits(int n, char* result);

}  // namespace velk
