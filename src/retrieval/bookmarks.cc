// Bookmarks: bookmark.rc compiled into bookmark.db records, and the paged picker over them.
#include "retrieval/bookmarks.h"

#include <cstdint>
#include <cstring>

#include "platform/file.h"
#include "retrieval/bookmark_file.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/external.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

inline constexpr int TITLE_MAX = 80;
inline constexpr int SHOWN_TITLE_MAX = 73;
inline constexpr int SEARCH_MAX = 79;

inline constexpr int CODE_NEXT = 10032;
inline constexpr int CODE_PREVIOUS = 10098;
inline constexpr int CODE_FIRST = 10060;
inline constexpr int CODE_LAST = 10062;
inline constexpr int CODE_TAB = 10009;
inline constexpr int CODE_ALL = 10042;
inline constexpr int CODE_VIEW = 10118;

// Record i starts at i * 81; a 32-bit offset, since 10000 records pass 65535.
bool read_record(file& db, int position, char* title) {
  if (!db.seek(uint32_t(position) * BOOKMARK_RECORD_SIZE)) return false;
  if (db.read(title, BOOKMARK_RECORD_SIZE) != size_t(BOOKMARK_RECORD_SIZE)) return false;
  title[BOOKMARK_RECORD_SIZE - 1] = '\0';  // a damaged file may lack its NUL
  return true;
}

void mark(char* marks, int i, int& marked) {
  if (marks[i] == '*') return;
  marks[i] = '*';
  ++marked;
}

struct picker {
  file db;
  char* marks;
  int n;
  int page_size;
  int pages;
  int marked = 0;
  int position = 0;  // the record shown last

  int page() const { return position / page_size + 1; }
  int first_of_page(int p) const { return (p - 1) * page_size; }
  void redraw() { position = first_of_page(page()); }

  // Shows the page from position on; false at the end of the file.
  bool display() {
    char title[BOOKMARK_RECORD_SIZE];
    for (;;) {
      if (!read_record(db, position, title)) return false;
      if (position % page_size == 0 && !voice_mode) {
        new_line();
        put_msg_format(19, true, {page(), pages});
        put_msg_format(20, true, {(settings.flags & OPT_SHOW_URL) ? "URL" : "Title"});
        put_msg(21, true);
      }
      bookmark_show(title, position, n, marks);
      if (position % page_size == page_size - 1 || position >= n - 1) return true;
      ++position;
    }
  }

  // Acts on one command; true when the picker ends with result.
  bool act(const ListCommand& command, int& result) {
    switch (command.first) {
      case CODE_ALL:
        for (int i = 0; i < n; ++i) marks[i] = '*';
        result = n;
        return true;
      case KEY_ESCAPE:
        result = KEY_ESCAPE;
        return true;
      case CODE_TAB:
        if (bookmark_search(db, marks, n, marked)) {
          result = marked;
          return true;
        }
        redraw();
        return false;
      case CODE_NEXT:
        if (page() < pages)
          position = first_of_page(page() + 1);
        else
          redraw();
        return false;
      case CODE_PREVIOUS:
        position = first_of_page(page() > 1 ? page() - 1 : 1);
        return false;
      case CODE_FIRST:
        position = 0;
        return false;
      case CODE_LAST:
        position = first_of_page(pages);
        return false;
      case KEY_HELP:
        put_msg(106, true);
        put_msg(107, true);
        new_line();
        redraw();
        return false;
      case CODE_VIEW: {
        char rc_file[PATH_SIZE];
        rc_path(rc_file, "bookmark.rc");
        view_file(rc_file);
        redraw();
        return false;
      }
      case KEY_ENTER_CODE:
        if (voice_mode) mark(marks, position, marked);
        if (command.by_enter == 1 && marked != 0) {
          result = marked;
          return true;
        }
        redraw();
        return false;
    }
    if (command.first >= 1 && command.first < KEY_BASE && command.last <= n) {
      for (int i = command.first; i <= command.last; ++i) mark(marks, i - 1, marked);
      if (command.by_enter == 1) {
        result = marked;
        return true;
      }
    }
    redraw();
    return false;
  }
};

}  // namespace

bool bookmark_compile() {
  char rc_file[PATH_SIZE];
  char db_path[PATH_SIZE];
  rc_path(rc_file, "bookmark.rc");
  rc_path(db_path, "bookmark.db");
  file rc;
  if (!rc.open(rc_file, "rt")) {
    file_error(FE_OPEN, rc_file);
    return false;
  }
  file db;
  if (!db.open(db_path, "wb")) {
    file_error(FE_CREATE, db_path);
    return false;
  }
  char record[BOOKMARK_RECORD_SIZE] = {};
  int count = 0;
  bookmark_groups groups(rc);
  while (count < BOOKMARK_MAX_RECORDS && groups.next()) {
    if (!groups.first()) continue;
    // One record per group: its title, or its first address when untitled.
    std::memset(record, 0, sizeof record);
    std::strcpy(record, groups.title());
    if (!record[0]) copy_trimmed(record, line_buffer, TITLE_MAX);
    // A full drive keeps the records written so far.
    if (!check_disk_space(db_path, BOOKMARK_RECORD_SIZE)) break;
    if (db.write(record, BOOKMARK_RECORD_SIZE) != size_t(BOOKMARK_RECORD_SIZE)) {
      file_error(FE_WRITE, db_path);
      break;
    }
    ++count;
  }
  db.close();
  rc.close();
  return true;
}

int bookmark_pick(const char* db_path, char* marks, int n) {
  picker p;
  p.marks = marks;
  p.n = n;
  p.page_size = voice_mode ? 1 : int(settings.screen_lines) - 4;
  if (p.page_size < 1) p.page_size = 1;  // a screen too small still pages
  p.pages = n / p.page_size + (n % p.page_size ? 1 : 0);
  if (!p.db.open(db_path, "rb")) {
    file_error(FE_OPEN, db_path);
    return KEY_ESCAPE;
  }
  const char* keys = voice_mode ? "vb*\t?" : "vb*\t";
  for (;;) {
    if (!p.display()) return p.marked;
    put_msg(76, false);
    ListCommand command = read_list_command(keys);
    int result;
    if (p.act(command, result)) return result;
  }
}

bool bookmark_search(file& db, char* marks, int n, int& marked) {
  char text[SEARCH_MAX + 1];
  char title[BOOKMARK_RECORD_SIZE];
  bool any_case = (settings.flags & OPT_ANY_CASE) != 0;
  for (;;) {
    new_line();
    put_msg(42, false);
    int length = read_line(text, SEARCH_MAX, LINE_KANJI);
    if (length == KEY_ESCAPE) return false;
    if (length <= 0 || length > SEARCH_MAX) continue;
    bool again = false;
    for (int i = 0; i < n && !again; ++i) {
      if (marks[i] == '*') continue;
      if (!read_record(db, i, title)) break;
      if (find_text(title, text, any_case) < 0) continue;
      new_line();
      bookmark_show(title, i, n, marks);
      switch (list_prompt("\r\t\x1b/")) {
        case '/':
          mark(marks, i, marked);
          return false;
        case '\r':
          mark(marks, i, marked);
          return true;
        case '\t':
          break;
        default:  // Escape
          again = true;
          break;
      }
    }
    put_msg(43, true);
  }
}

void bookmark_show(const char* title, int position, int n, const char* marks) {
  bool marked = marks[position] == '*';
  if (voice_mode) {
    new_line();
    put_msg_format(101, false, {n, position + 1});
    put_text(" ", false);
    put_text(title, true);
    if (marked) put_msg(111, true);
    return;
  }
  char label[12];
  if (marked)
    copy_text(label, "Mark", sizeof label);
  else
    format_text(label, sizeof label, "%4d", {position + 1});
  char text[SHOWN_TITLE_MAX + 1];
  copy_trimmed(text, title, SHOWN_TITLE_MAX);
  char line[MSG_BUFFER_SIZE];
  format_text(line, sizeof line, "%s| %s", {label, text});
  put_text(line, true);
}

}  // namespace velk
