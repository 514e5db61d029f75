// Bookmarks: bookmark.rc compiled into bookmark.db records, and the paged picker over them.
#include "retrieval/bookmarks.h"

#include <cstdint>
#include <cstring>

#include "platform/file.h"
#include "retrieval/bookmark_file.h"
#include "shell/coding.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/external.h"
#include "shell/file_locks.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/list_view.h"
#include "shell/messages.h"
#include "shell/text_util.h"
#include "shell/whole_file.h"

namespace velk {

namespace {

inline constexpr int TITLE_MAX = 80;
inline constexpr int SHOWN_TITLE_MAX = 73;
inline constexpr int SEARCH_MAX = 79;

inline constexpr int LIST_VIEW_RC = KEY_BASE + 'v';
inline constexpr list_layout BOOKMARK_LAYOUT = {19, 76, "vb*\t", false, false, false};

// The picker holds one record at a time and seeks to each page it shows.
class bookmark_items : public list_view {
 public:
  bookmark_items(file& db, int n) : db_(db), n_(n) {}
  int count() const override { return n_; }
  bool load(int k) override {
    uint8_t raw[BOOKMARK_RECORD_SIZE];
    if (!read_list_record(db_, k, sizeof raw, raw, next_)) return false;
    get_text_field(raw, title_, sizeof title_);  // a damaged file may lack its NUL
    return true;
  }
  void show(int k, const char* marks) override { bookmark_show(title_, k, n_, marks); }
  const char* search_text() const override { return title_; }
  bool command(int code, char* marks, int& count) override;

 private:
  file& db_;
  int n_;
  int next_ = -1;
  char title_[BOOKMARK_RECORD_SIZE] = {};
};

// The title search: true ends the picker, false shows the page again.
bool bookmark_search(bookmark_items& items, char* marks, int& marked) {
  char text[SEARCH_MAX + 1];
  for (;;) {
    new_line();
    put_msg(42, false);
    int length = read_line(text, SEARCH_MAX, LINE_KANJI);
    if (length == KEY_ESCAPE) return false;
    if (length <= 0 || length > SEARCH_MAX) continue;
    int key = offer_matches(items, marks, marked, text);
    if (key == '/' || key == '\r') return key == '\r';
    put_msg(43, true);
  }
}

bool bookmark_items::command(int code, char* marks, int& count) {
  if (code == LIST_TAB) return bookmark_search(*this, marks, count);
  if (code == LIST_VIEW_RC) {
    char rc_file[PATH_SIZE];
    rc_path(rc_file, "bookmark.rc");
    view_file(rc_file);
  }
  return false;
}

}  // namespace

bool bookmark_compile() {
  char rc_file[PATH_SIZE];
  char db_path[PATH_SIZE];
  rc_path(rc_file, "bookmark.rc");
  rc_path(db_path, "bookmark.db");
  file_lock lock;
  if (!take_file_lock(lock, rc_file)) return false;
  file rc;
  if (!rc.open(rc_file, "rt")) {
    file_error(FE_OPEN, rc_file);
    return false;
  }
  // The records go to a temporary file that replaces bookmark.db only when
  // all of them were written: a cut-off file would look newer than
  // bookmark.rc and never be compiled again.
  whole_file_writer db;
  if (!db.begin(db_path)) return false;
  char record[BOOKMARK_RECORD_SIZE] = {};
  int count = 0;
  bookmark_groups groups(rc);
  while (count < BOOKMARK_MAX_RECORDS && groups.next()) {
    if (!groups.first()) continue;
    // One record per group: its title, or its first address when untitled.
    std::memset(record, 0, sizeof record);
    std::strcpy(record, groups.title());
    if (!record[0]) copy_trimmed(record, line_buffer, TITLE_MAX);
    drop_control_bytes(record);
    // A bookmark.db cut off by a full drive or a failed write is never
    // left: the old one stays, and the next start compiles again.
    if (!check_disk_space(db_path, BOOKMARK_RECORD_SIZE)) return false;
    if (db.out().write(record, BOOKMARK_RECORD_SIZE) != size_t(BOOKMARK_RECORD_SIZE)) {
      file_error(FE_WRITE, db_path);
      return false;
    }
    ++count;
  }
  rc.close();
  return db.commit();
}

int bookmark_pick(const char* db_path, char* marks, int n) {
  file db;
  if (!db.open(db_path, "rb")) {
    file_error(FE_OPEN, db_path);
    return KEY_ESCAPE;
  }
  bookmark_items items(db, n);
  int page = 0;
  return run_list_view(items, BOOKMARK_LAYOUT, marks, page);
}

void bookmark_show(const char* title, int position, int n, const char* marks) {
  bool marked = marks[position] == MARK;
  if (voice_mode) {
    list_voice_heading(position, n);
    put_text(title, true);
    if (marked) put_msg(111, true);
    return;
  }
  char label[16];
  list_number(label, position, marks);
  char text[SHOWN_TITLE_MAX + 1];
  copy_trimmed(text, title, SHOWN_TITLE_MAX);
  char line[MSG_BUFFER_SIZE];
  format_text(line, sizeof line, "%s| %s", {label, text});
  put_text(line, true);
}

}  // namespace velk
