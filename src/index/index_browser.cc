// The index browser: pages through index.tbl, aligned to its end, and sets
// the selection marks the document menu then acts on.
#include "index/index_browser.h"

#include <cstring>

#include "platform/file.h"
#include "retrieval/doc_file_name.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/external.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

int current_page = 0;

namespace {

inline constexpr int KEY_SPACE_CMD = KEY_BASE + ' ';
inline constexpr int KEY_STAR_CMD = KEY_BASE + '*';
inline constexpr int KEY_TAB_CMD = KEY_BASE + '\t';
inline constexpr int KEY_BACK_CMD = KEY_BASE + 'b';
inline constexpr int KEY_FIRST_CMD = KEY_BASE + '<';
inline constexpr int KEY_LAST_CMD = KEY_BASE + '>';
inline constexpr int KEY_COLUMN_CMD = KEY_BASE + '\\';

inline constexpr int SUB_CHOSEN = 0;
inline constexpr int SUB_BACK = 1;
inline constexpr int SUB_SWITCH = 2;

// Reads the entry at the file position; false at the end or on a short read.
bool read_next(file& index, index_entry& entry) {
  uint8_t raw[INDEX_ENTRY_SIZE];
  if (index.read(raw, sizeof raw) != sizeof raw) return false;
  decode_index_entry(raw, entry);
  return true;
}

bool show_url() { return (settings.flags & OPT_SHOW_URL) != 0; }

const char* entry_text(const index_entry& entry) { return show_url() ? entry.url : entry.title; }

unsigned entry_kilobytes(const index_entry& entry) { return unsigned(entry.size / 1000u + 1u); }

int page_size() {
  if (voice_mode) return 1;
  int lines = settings.screen_lines;
  return lines > 5 ? lines - 4 : 1;
}

void mark_entry(char* marks, int i, int& count) {
  if (marks[i] != MARK) ++count;
  marks[i] = MARK;
}

// The shared prompt of both sub-views over one entry: '/' marks and goes
// back, Enter marks and finishes, Tab goes on, Esc ends the walk.
inline constexpr const char* SUB_KEYS = "\r\t\x1b/";

int walk_or_search(file& index, char* marks, int n, int& count, bool search);

}  // namespace

void entry_date_text(char* buffer, const char* format, const dos_date& date) {
  int year = date.year >= 2000 ? date.year - 2000 : date.year - 1900;
  format_text(buffer, MSG_BUFFER_SIZE, format, {year, int(date.month), int(date.day)});
}

void entry_line(const index_entry& entry, int k, int n, const char* marks) {
  bool marked = marks[k] == MARK;
  if (voice_mode) {
    new_line();
    put_msg_format(101, false, {n, k + 1});
    put_char(' ');
    const char* text = entry_text(entry);
    if (*text)
      put_text(text, true);
    else
      new_line();
    if (marked) put_msg(111, true);
    put_msg_format(108, true, {doc_type_name(entry.doc_type)});
    char date[MSG_BUFFER_SIZE];
    entry_date_text(date, msg(109), entry.date);
    put_text(date, false);
    put_char(' ');
    put_msg_format(110, true, {entry_kilobytes(entry)});
    return;
  }
  char number[16];
  if (marked)
    std::strcpy(number, "Mark");
  else
    format_text(number, sizeof number, "%4d", {k + 1});
  char date[MSG_BUFFER_SIZE];
  if (entry.unread == UNREAD_MARK)
    std::strcpy(date, " ****** ");
  else
    entry_date_text(date, "%02d/%02d/%02d", entry.date);
  char text[58];
  copy_trimmed(text, entry_text(entry), 57);
  const char* type = doc_type_name(entry.doc_type);
  char line[200];
  format_text(line, sizeof line, "%s|%s|%4d|%c| %s",
              {number, date, entry_kilobytes(entry), int((unsigned char)type[0]), text});
  put_text(line, true);
}

int walk_unread(file& index, char* marks, int n, int& count) {
  return walk_or_search(index, marks, n, count, false);
}

int search_entries(file& index, char* marks, int n, int& count) {
  return walk_or_search(index, marks, n, count, true);
}

namespace {

// One pass from the start of the index over the entries that pass; the
// result of the prompt decides. Returns -1 when the pass reached the end.
int offer_entries(file& index, char* marks, int n, int& count, const char* pattern) {
  index.seek(0);
  index_entry entry;
  bool any_case = (settings.flags & OPT_ANY_CASE) != 0;
  for (int i = 0; i < n && read_next(index, entry); ++i) {
    if (marks[i] == MARK) continue;
    if (pattern) {
      if (find_text(entry_text(entry), pattern, any_case) < 0) continue;
    } else if (entry.unread != UNREAD_MARK) {
      continue;
    }
    new_line();
    entry_line(entry, i, n, marks);
    int key = list_prompt(SUB_KEYS);
    if (key == '/') {
      mark_entry(marks, i, count);
      return SUB_BACK;
    }
    if (key == '\r') {
      mark_entry(marks, i, count);
      return SUB_CHOSEN;
    }
    if (key == '\x1b') return -2;
  }
  return -1;
}

int walk_or_search(file& index, char* marks, int n, int& count, bool search) {
  if (!search) {
    int r = offer_entries(index, marks, n, count, nullptr);
    if (r >= 0) return r;
    new_line();
    put_msg(64, true);
    return SUB_SWITCH;
  }
  for (;;) {
    new_line();
    put_msg(42, false);
    char pattern[80] = {};
    int length = read_line(pattern, 79, LINE_KANJI | LINE_HELP);
    if (length == 0) return SUB_SWITCH;
    if (length == KEY_ESCAPE) return SUB_BACK;
    if (length == KEY_HELP) {
      if (voice_mode) write_index_list(marks, n);
      continue;
    }
    int r = offer_entries(index, marks, n, count, pattern);
    if (r >= 0) return r;
    new_line();
    put_msg(43, true);
  }
}

// Tab: the two sub-views in turn until one of them ends the switching.
int run_sub_views(file& index, char* marks, int n, int& count) {
  bool search = voice_mode;
  for (;;) {
    int r = walk_or_search(index, marks, n, count, search);
    if (r != SUB_SWITCH) return r;
    search = !search;
  }
}

}  // namespace

int index_browser(char* marks, bool last_page) {
  char path[PATH_SIZE];
  index_path(path);
  file index;
  if (!index.open(path, "rb")) {
    file_error(FE_OPEN, path);
    return KEY_ESCAPE;
  }
  if (last_page) current_page = 0;
  const int n = index_count();
  const int p = page_size();
  const int pages = (n + p - 1) / p;
  const int rem = n % p;

  int pos;
  if (current_page != 0 && current_page <= pages)
    pos = n - (pages - current_page + 1) * p;
  else
    pos = n - p;
  if (pos < 0) pos = 0;
  index.seek(uint32_t(pos) * INDEX_ENTRY_SIZE);

  char keys[8] = "*\t\\";
  if (voice_mode) std::strcat(keys, "?");
  int count = 0;
  int result = -1;
  index_entry entry;
  while (result < 0) {
    if (!read_next(index, entry)) break;
    current_page = (pos - rem + p) / p + (rem != 0 ? 1 : 0);
    if ((pos == 0 || (pos - rem + p) % p == 0) && !voice_mode) {
      new_line();
      put_msg_format(22, true, {current_page, pages});
      put_msg_format(23, true, {show_url() ? "URL" : "Title"});
      put_msg(24, true);
    }
    entry_line(entry, pos, n, marks);
    ++pos;
    if ((pos - rem) % p != 0) continue;

    put_msg(77, false);
    ListCommand command = read_list_command(keys);
    int same_page = pos - p < 0 ? 0 : pos - p;
    int next = same_page;
    if (command.first < KEY_BASE) {
      if (command.first >= 1 && command.last <= n) {
        for (int i = command.first - 1; i < command.last; ++i) mark_entry(marks, i, count);
        if (command.by_enter) result = count;
      }
    } else {
      switch (command.first) {
        case KEY_BASE:
          if (voice_mode) mark_entry(marks, pos - 1, count);
          if (command.by_enter && count != 0) result = count;
          break;
        case KEY_STAR_CMD:
          std::memset(marks, MARK, size_t(n));
          count = n;
          result = count;
          break;
        case KEY_SPACE_CMD:
          if (current_page != pages) next = pos;
          break;
        case KEY_BACK_CMD:
          if (current_page != 1) next = pos - 2 * p < 0 ? 0 : pos - 2 * p;
          break;
        case KEY_FIRST_CMD:
          next = 0;
          break;
        case KEY_LAST_CMD:
          next = n - p < 0 ? 0 : n - p;
          break;
        case KEY_COLUMN_CMD:
          settings.flags ^= OPT_SHOW_URL;
          new_line();
          break;
        case KEY_HELP:
          put_msg(106, true);
          put_msg(107, true);
          new_line();
          break;
        case KEY_TAB_CMD:
          if (run_sub_views(index, marks, n, count) == SUB_CHOSEN) result = count;
          break;
        case KEY_ESCAPE:
          result = KEY_ESCAPE;
          break;
        default:
          break;
      }
    }
    pos = next;
    index.seek(uint32_t(pos) * INDEX_ENTRY_SIZE);
  }
  index.close();
  new_line();
  return result < 0 ? count : result;
}

void write_index_list(const char* marks, int n) {
  char path[PATH_SIZE];
  index_path(path);
  if (!check_disk_space(temp_dir, file_size(path))) return;
  file index;
  if (!index.open(path, "rb")) {
    file_error(FE_OPEN, path);
    return;
  }
  char list_name[PATH_SIZE];
  join_path(list_name, temp_dir, "INDEX");
  file list;
  if (!make_unique_name(list_name) || !list.open(list_name, "wt")) {
    file_error(FE_CREATE, list_name);
    return;
  }
  list.write_text(msg(67));
  list.write_text("\n\n");
  index_entry entry;
  for (int i = 1; i <= n && read_next(index, entry); ++i) {
    list.write_text(msg_format(101, {n, i}));
    list.write_text(" ");
    list.write_text(entry_text(entry));
    list.write_text("\n");
    list.write_text(msg_format(108, {doc_type_name(entry.doc_type)}));
    list.write_text("\n");
    char date[MSG_BUFFER_SIZE];
    entry_date_text(date, msg(109), entry.date);
    list.write_text(date);
    list.write_text("\n");
    list.write_text(msg_format(110, {entry_kilobytes(entry)}));
    list.write_text("\n");
    if (marks[i - 1] == MARK) {
      list.write_text("\n");
      list.write_text(msg(111));
    }
    list.write_text("\n");
  }
  list.close();
  index.close();
  view_file(list_name);
  remove_file(list_name);
}

}  // namespace velk
