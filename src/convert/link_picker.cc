// The link picker: the link file page by page from its start, with the
// command input every list view of the program shares.
#include "convert/link_picker.h"

#include <cstring>

#include "platform/file.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

inline constexpr char LINK_MARK = '*';
inline constexpr const char* KIND_NAMES[] = {"href", "mail", "map", "img"};

bool show_url() { return (settings.flags & OPT_SHOW_URL) != 0; }

int kind_of(const link_record& record) { return record.kind <= LINK_IMG ? record.kind : LINK_HREF; }

const char* record_text(const link_record& record) {
  return show_url() ? record.url : record.label;
}

int page_size() {
  if (voice_mode) return 1;
  int lines = settings.screen_lines;
  return lines > 5 ? lines - 4 : 1;
}

bool read_record(file& links, link_record& record) {
  uint8_t raw[LINK_RECORD_SIZE];
  if (links.read(raw, sizeof raw) != sizeof raw) return false;
  decode_link_record(raw, record);
  return true;
}

void seek_record(file& links, int j) { links.seek(uint32_t(j) * LINK_RECORD_SIZE); }

void mark_link(char* marks, int i, int& count) {
  if (marks[i] != LINK_MARK) ++count;
  marks[i] = LINK_MARK;
}

}  // namespace

void link_show(const link_record& record, int j, int n, const char* marks) {
  bool marked = marks[j] == LINK_MARK;
  int kind = kind_of(record);
  if (voice_mode) {
    new_line();
    put_msg_format(101, false, {n, j + 1});
    put_char(' ');
    put_msg(112 + kind, true);
    const char* text = record_text(record);
    if (*text)
      put_text(text, true);
    else
      new_line();
    if (marked) put_msg(111, true);
    return;
  }
  char number[16];
  if (marked)
    std::strcpy(number, "Mark");
  else
    format_text(number, sizeof number, "%4d", {j + 1});
  char text[68];
  copy_trimmed(text, record_text(record), 67);
  char line[120];
  format_text(line, sizeof line, "%s|%4s| %s", {number, KIND_NAMES[kind], text});
  put_text(line, true);
}

int link_search(file& links, char* marks, int n, int& count) {
  const bool by_url = show_url();
  const bool any_case = (settings.flags & OPT_ANY_CASE) != 0;
  new_line();
  for (;;) {
    put_msg(42, false);
    char pattern[80] = {};
    int length = read_line(pattern, 79, LINE_KANJI);
    if (length == KEY_ESCAPE) return 0;
    if (length == 0) continue;
    links.seek(0);
    link_record record;
    for (int i = 0; i < n && read_record(links, record); ++i) {
      if (marks[i] == LINK_MARK) continue;
      if (find_text(by_url ? record.url : record.label, pattern, any_case) < 0) continue;
      new_line();
      link_show(record, i, n, marks);
      int key = list_prompt("\r\t\x1b/");
      if (key == '\r' || key == '/') {
        marks[i] = LINK_MARK;
        ++count;
        return key == '\r' ? 1 : 0;
      }
      if (key == '\x1b') break;
    }
    put_msg(43, true);
    new_line();
  }
}

int link_pick(const char* link_file, char* marks, int n) {
  file links;
  if (!links.open(link_file, "rb")) {
    file_error(FE_OPEN, link_file);
    return KEY_ESCAPE;
  }
  const int p = page_size();
  const int pages = (n + p - 1) / p;
  char keys[8] = "*\t\\";
  if (voice_mode) std::strcat(keys, "?");

  int j = 0;
  int count = 0;
  link_record record;
  for (;;) {
    if (j >= n || !read_record(links, record)) break;
    const int page = j / p + 1;
    if (j % p == 0 && !voice_mode) {
      new_line();
      put_msg_format(25, true, {page, pages});
      put_msg_format(26, true, {show_url() ? "URL" : "Title"});
      put_msg(27, true);
    }
    link_show(record, j, n, marks);
    if ((j + 1) % p != 0 && j != n - 1) {
      ++j;
      continue;
    }

    put_msg(77, false);
    ListCommand command = read_list_command(keys);
    const int same_page = (page - 1) * p;
    int next = same_page;
    bool finish = false;
    if (command.first < KEY_BASE) {
      if (command.first >= 1 && command.last <= n) {
        for (int i = command.first - 1; i < command.last; ++i) mark_link(marks, i, count);
        finish = command.by_enter != 0;
      }
    } else {
      switch (command.first) {
        case KEY_BASE:
          if (voice_mode) {
            marks[j] = LINK_MARK;
            ++count;
          }
          finish = command.by_enter && count != 0;
          break;
        case KEY_BASE + '*':
          std::memset(marks, LINK_MARK, size_t(n));
          count = n;
          finish = true;
          break;
        case KEY_BASE + ' ':
          if (page != pages) next = j + 1;
          break;
        case KEY_BASE + 'b':
          if (page != 1) next = (page - 2) * p;
          break;
        case KEY_BASE + '<':
          next = 0;
          break;
        case KEY_BASE + '>':
          next = (pages - 1) * p;
          break;
        case KEY_BASE + '\\':
          settings.flags ^= OPT_SHOW_URL;
          new_line();
          break;
        case KEY_HELP:
          put_msg(106, true);
          put_msg(107, true);
          new_line();
          break;
        case KEY_BASE + '\t':
          finish = link_search(links, marks, n, count) == 1;
          break;
        case KEY_ESCAPE:
          return KEY_ESCAPE;
        default:
          break;
      }
    }
    if (finish) break;
    j = next;
    seek_record(links, j);
  }
  return count;
}

}  // namespace velk
