// The retrieval list retr_lst: counting, a fresh list, the entry writer, picked bookmarks.
#include "retrieval/retrieval_list.h"

#include <cstring>
#include <new>

#include "platform/file.h"
#include "retrieval/bookmark_file.h"
#include "retrieval/bookmarks.h"
#include "retrieval/whole_line.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/file_locks.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/list_view.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

inline constexpr int MATCH_MAX = 128;

// Cuts a line at its last LF and then at its last '#', in place.
void cut_url(char* line) {
  char* lf = std::strrchr(line, '\n');
  if (lf) *lf = '\0';
  char* hash = std::strrchr(line, '#');
  if (hash) *hash = '\0';
}

// Walks bookmark.rc and appends the URL lines of the picked groups.
int append_picked(file& rc, file& list, const char* list_path, const char* marks, int n) {
  char url[LINE_BUFFER_SIZE];
  int added = 0;
  bookmark_groups groups(rc);
  while (groups.next()) {
    int number = groups.number();
    if (number >= n || marks[number] != MARK) continue;
    if (!check_disk_space(list_path,
                          uint32_t(std::strlen(groups.title()) + std::strlen(line_buffer) + 6)))
      continue;
    copy_text(url, line_buffer, sizeof url);
    if (char* lf = std::strrchr(url, '\n')) *lf = '\0';
    if (list_append_entry(list, url, nullptr, groups.title())) ++added;
  }
  return added;
}

}  // namespace

void list_path(char* target) { join_path(target, home_dir, "retr_lst"); }

int list_count(const char* list_path) {
  file_lock lock;
  if (!take_file_lock(lock, list_path)) return 0;
  file list;
  if (!list.open(list_path, "a+t")) return 0;
  list.seek(0);
  int count = 0;
  bool empty = true;
  bool ended = true;  // the last line read ended with LF
  while (list.read_line(line_buffer, LINE_BUFFER_SIZE)) {
    size_t len = std::strlen(line_buffer);
    // Only a line's beginning decides; the rest of a long line arrives in
    // further parts that are not lines of their own.
    if (ended && !is_comment_line(line_buffer[0])) ++count;
    empty = false;
    ended = len > 0 && line_buffer[len - 1] == '\n';
  }
  if (!empty && !ended) list.write_text("\n");
  list.close();
  return count;
}

bool list_create(const char* list_path) {
  file_lock lock;
  if (!take_file_lock(lock, list_path)) return false;
  const char* header = msg(56);
  if (!check_disk_space(list_path, uint32_t(std::strlen(header) + 4))) return false;
  file list;
  if (!list.open(list_path, "wt")) {
    file_error(FE_CREATE, list_path);
    return false;
  }
  list.write_text(header);
  list.write_text("\n\n");
  if (!list.flush() || list.error()) {
    list.close();
    file_error(FE_WRITE, list_path);
    return false;
  }
  list.close();
  return true;
}

bool list_find_url(file& list, const char* url, char* matched) {
  char line[LINE_BUFFER_SIZE];
  bool found = false;
  list.seek(0);
  while (read_whole_line(list, line, sizeof line)) {
    if (is_comment_line(line[0])) continue;
    char cut[LINE_BUFFER_SIZE];
    copy_text(cut, line, sizeof cut);
    cut_url(cut);
    if (equal_nocase(cut, url)) {
      copy_trimmed(matched, line, MATCH_MAX);
      found = true;
      break;
    }
  }
  list.seek_end();
  return found;
}

void list_prepare(char* path) {
  list_path(path);
  if (file_size(path) == 0) list_create(path);
}

bool list_open_append(file& list, const char* path) {
  if (!list.open(path, "a+t")) {
    file_error(FE_APPEND, path);
    return false;
  }
  return true;
}

bool list_append_entry(file& list, const char* url, const char* heading, const char* comment) {
  // Each text may come from a document: it stays on its one line.
  char address[LINE_BUFFER_SIZE];
  copy_text(address, url, sizeof address);
  drop_control_bytes(address);
  if (char* hash = std::strrchr(address, '#')) *hash = '\0';
  char head[LINE_BUFFER_SIZE] = "";
  if (heading) copy_text(head, heading, sizeof head);
  drop_control_bytes(head);
  char note[LINE_BUFFER_SIZE];
  copy_text(note, comment, sizeof note);
  drop_control_bytes(note);
  char matched[MATCH_MAX + 1];
  if (list_find_url(list, address, matched)) {
    put_msg_format(55, true, {matched});
    return false;
  }
  if (head[0] != '\0') {
    list.write_text(";");
    list.write_text(head);
    list.write_text("\n");
  }
  list.write_text(";");
  list.write_text(note);
  list.write_text("\n");
  list.write_text(address);
  list.write_text("\n\n");
  list.flush();
  return true;
}

void list_add_bookmarks(const char* list_path) {
  char db_path[PATH_SIZE];
  char rc_file[PATH_SIZE];
  rc_path(db_path, "bookmark.db");
  rc_path(rc_file, "bookmark.rc");
  int n = int(file_size(db_path) / BOOKMARK_RECORD_SIZE);
  if (n == 0) {
    put_msg(32, true);
    return;
  }
  char* marks = new (std::nothrow) char[n]();
  if (!marks) {
    report_no_memory(msg(33));
    return;
  }
  int picked = bookmark_pick(db_path, marks, n);
  new_line();
  if (picked == KEY_ESCAPE) {
    delete[] marks;
    return;
  }
  file_lock lock;
  if (!take_file_lock(lock, list_path)) {
    delete[] marks;
    return;
  }
  file rc;
  if (!rc.open(rc_file, "rt")) {
    file_error(FE_OPEN, rc_file);
    delete[] marks;
    return;
  }
  file list;
  if (!list.open(list_path, "a+t")) {
    file_error(FE_APPEND, list_path);
    delete[] marks;
    return;
  }
  int added = append_picked(rc, list, list_path, marks, n);
  list.close();
  rc.close();
  delete[] marks;
  put_msg_format(66, true, {added});
}

}  // namespace velk
