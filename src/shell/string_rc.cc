// string.rc: the site's numbered messages, read into the message table.
#include "shell/string_rc.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "shell/console.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

inline constexpr int TEXT_LIMIT = 129;

// The number from the first four characters, cleaned as copy_trimmed does.
int line_number_of(const char* line) {
  char head[5];
  char four[5];
  // Four bytes are copied even from a shorter line, which stays inside the 1024-byte line_buffer.
  // For 12 "a" they are 12, a blank and a quote, and read_number stops at the blank, giving 12.
  std::memcpy(four, line, 4);
  four[4] = '\0';
  copy_trimmed(head, four, 4);
  return int(read_number(head));
}

void report_line(const char* text) { put_text(text, true); }

}  // namespace

bool load_messages() {
  char path[PATH_SIZE];
  rc_path(path, "string.rc");
  file in;
  if (!in.open(path, "rt")) {
    file_error(FE_OPEN, path);
    return false;
  }
  // Clearing waits until the file is open, so a failed open leaves the earlier messages in place.
  std::memset(message_area, 0, sizeof message_area);
  std::memset(message_table, 0, sizeof message_table);
  int expected = 0, pos = 0, line_number = 0;
  while (in.read_line(line_buffer, LINE_BUFFER_SIZE)) {
    ++line_number;
    if (!is_digit(line_buffer[0])) continue;
    if (line_number_of(line_buffer) != expected) {
      char report[80];
      std::snprintf(report, sizeof report, "string.rc: Illegal line (%d).  ...Stop.", line_number);
      report_line(report);
      in.close();
      new_line();
      return false;
    }
    message_table[expected] = uint16_t(pos);
    // This overwrites the line, number included, so the number has to be checked before it.
    take_quoted(line_buffer);
    const char* t = line_buffer;
    int consumed = 0;
    // The limit counts characters read, not stored: "a!!b" uses four and stores three.
    while (*t && consumed < TEXT_LIMIT) {
      if (pos >= MESSAGE_AREA_SIZE) {
        report_line("STR buffer overflow.");
        return false;
      }
      char c = *t++;
      ++consumed;
      // 0x21 is no Shift_JIS second byte, so this never matches the latter half of a character.
      if (c == '!') {
        if (!*t) break;  // a lone "!" at the end stands for nothing
        c = *t++;
        ++consumed;
        if (c == '\\') c = 0x1B;
      }
      message_area[pos++] = c;
    }
    // A text that ends exactly at byte 5000 passes the loop but has no room for its NUL.
    if (pos >= MESSAGE_AREA_SIZE) {
      report_line("STR buffer overflow.");
      return false;
    }
    message_area[pos++] = '\0';
    if (++expected > 200) break;
  }
  return true;
}

}  // namespace velk
