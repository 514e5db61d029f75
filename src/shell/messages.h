// The numbered message table and safe formatting of its texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace velk {

inline constexpr int MESSAGE_COUNT = 201;
inline constexpr int MESSAGE_AREA_SIZE = 5000;
inline constexpr int MSG_BUFFER_SIZE = 130;
inline constexpr int LINE_BUFFER_SIZE = 1024;

extern uint16_t message_table[MESSAGE_COUNT];
extern char message_area[MESSAGE_AREA_SIZE];
extern char msg_buffer[MSG_BUFFER_SIZE];
extern char line_buffer[LINE_BUFFER_SIZE];

// Text of message n; the empty text for numbers outside 0-200. Never null.
const char* msg(int n);

// One argument of a printf-style pattern. Message texts and command
// templates are the site's, so each conversion takes the argument by its own
// type: a %d given a text prints 0, a %s given a number prints the number,
// %n and unknown conversions print nothing, missing arguments print nothing.
struct fmt_arg {
  enum kind_t { NUMBER, UNSIGNED, TEXT } kind;
  long long number;
  const char* text;
  fmt_arg(int v) : kind(NUMBER), number(v), text(nullptr) {}
  fmt_arg(long v) : kind(NUMBER), number(v), text(nullptr) {}
  fmt_arg(long long v) : kind(NUMBER), number(v), text(nullptr) {}
  fmt_arg(unsigned v) : kind(UNSIGNED), number(v), text(nullptr) {}
  fmt_arg(unsigned long v) : kind(UNSIGNED), number((long long)v), text(nullptr) {}
  fmt_arg(const char* v) : kind(TEXT), number(0), text(v ? v : "") {}
  fmt_arg(char* v) : fmt_arg(static_cast<const char*>(v)) {}
};

// Formats pattern into out (size bytes with the NUL), never splitting a
// Shift_JIS character at the cut; returns out. Supports %s %d %i %u %ld
// %lu %x %X %c %%, flags "-0 +", a width and a precision.
char* format_text(char* out, size_t size, const char* pattern, std::initializer_list<fmt_arg> args);
// Message n formatted into msg_buffer (129 characters at most).
const char* msg_format(int n, std::initializer_list<fmt_arg> args);
// put_text of message n, plain or formatted.
void put_msg(int n, bool newline);
void put_msg_format(int n, bool newline, std::initializer_list<fmt_arg> args);

}  // namespace velk
