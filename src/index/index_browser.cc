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
#include "shell/list_view.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

// Shows the index as a list in which the user marks entries, and can write the same list to a text
// file for the viewer. The browser opens the index and hands it to the shared list view through an
// adapter that loads one entry at a time; drawing, searching and the unread test all use the entry
// loaded last. Tab switches between a walk through unread entries and a text search, both working
// on the same marks. The page number lives outside the call, so a later visit can resume there.
int current_page = 0;

namespace {

inline constexpr int SUB_CHOSEN = 0;
inline constexpr int SUB_BACK = 1;
inline constexpr int SUB_SWITCH = 2;

inline constexpr list_layout INDEX_LAYOUT = {22, 77, "*\t\\", true, false, true};

// Reads the entry at the file position; false at the end or on a short read.
bool read_next(file& index, index_entry& entry) {
  uint8_t raw[INDEX_ENTRY_SIZE];
  if (index.read(raw, sizeof raw) != sizeof raw) return false;
  decode_index_entry(raw, entry);
  return true;
}

// Drawing and searching share this choice, so a search looks at the text the user sees, title or
// address.
const char* entry_text(const index_entry& entry) {
  return list_shows_url() ? entry.url : entry.title;
}

// Rounds down and adds one, so the result is at least 1: 0 and 999 bytes give 1, 1234 gives 2.
unsigned entry_kilobytes(const index_entry& entry) { return unsigned(entry.size / 1000u + 1u); }

// The open index, read entry by entry.
class index_items : public list_view {
 public:
  // Keeps a reference to the file, which must stay open as long as the view is in use.
  index_items(file& index, int n) : index_(index), n_(n) {}
  int count() const override { return n_; }
  bool load(int k) override {
    uint8_t raw[INDEX_ENTRY_SIZE];
    if (!read_list_record(index_, k, sizeof raw, raw, next_)) return false;
    decode_index_entry(raw, entry);
    return true;
  }
  // Draws the entry from the last load; k only supplies the number and the mark, so load(k) has to
  // come first.
  void show(int k, const char* marks) override { entry_line(entry, k, n_, marks); }
  const char* search_text() const override { return entry_text(entry); }
  bool command(int code, char* marks, int& count) override;

  index_entry entry;

 private:
  file& index_;
  int n_;
  int next_ = 0;
};

bool is_unread(const list_view& items, const void*) {
  // The cast holds because walk_unread passes this test along with an index_items.
  return static_cast<const index_items&>(items).entry.unread == UNREAD_MARK;
}

// The two sub-views over the entries: the walk through the unread ones and
// the search. Each gives SUB_CHOSEN, SUB_BACK or SUB_SWITCH.
int walk_unread(index_items& items, char* marks, int& count) {
  int key = offer_items(items, marks, count, is_unread, nullptr);
  if (key == '/') return SUB_BACK;
  if (key == '\r') return SUB_CHOSEN;
  // Keys other than '/' and Enter bring message 64 and hand over to the search.
  new_line();
  put_msg(64, true);
  return SUB_SWITCH;
}

int search_entries(index_items& items, char* marks, int& count) {
  for (;;) {
    new_line();
    put_msg(42, false);
    char pattern[80] = {};
    int length = read_line(pattern, 79, LINE_KANJI | LINE_HELP);
    // An empty line switches to the unread walk, while Esc returns to the list.
    if (length == 0) return SUB_SWITCH;
    if (length == KEY_ESCAPE) return SUB_BACK;
    if (length == KEY_HELP) {
      if (voice_mode) write_index_list(marks, items.count());
      // Help asks for a pattern again; outside voice mode it does nothing else.
      continue;
    }
    int key = offer_matches(items, marks, count, pattern);
    if (key == '/') return SUB_BACK;
    if (key == '\r') return SUB_CHOSEN;
    new_line();
    put_msg(43, true);
  }
}

// Tab: the two sub-views in turn until one of them ends the switching.
bool index_items::command(int code, char* marks, int& count) {
  if (code != LIST_TAB) return false;
  // Voice mode starts with the search, otherwise the unread walk comes first.
  bool search = voice_mode;
  for (;;) {
    int r = search ? search_entries(*this, marks, count) : walk_unread(*this, marks, count);
    // True means that the user has finished choosing; going back gives false, as does a code other
    // than Tab.
    if (r != SUB_SWITCH) return r == SUB_CHOSEN;
    search = !search;
  }
}

}  // namespace

void entry_date_text(char* buffer, const char* format, const dos_date& date) {
  // Gives a two-digit year: 1997 becomes 97 and 2004 becomes 4, which "%02d" prints as 04.
  int year = date.year >= 2000 ? date.year - 2000 : date.year - 1900;
  format_text(buffer, MSG_BUFFER_SIZE, format, {year, int(date.month), int(date.day)});
}

void entry_line(const index_entry& entry, int k, int n, const char* marks) {
  bool marked = marks[k] == MARK;
  if (voice_mode) {
    list_voice_heading(k, n);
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
  list_number(number, k, marks);
  char date[MSG_BUFFER_SIZE];
  // The stars fill eight columns, as a date like 97/05/03 does, so the columns stay aligned.
  if (entry.unread == UNREAD_MARK)
    std::strcpy(date, " ****** ");
  else
    entry_date_text(date, "%02d/%02d/%02d", entry.date);
  // Room for 57 characters and the closing zero.
  char text[58];
  copy_trimmed(text, entry_text(entry), 57);
  const char* type = doc_type_name(entry.doc_type);
  char line[200];
  format_text(line,
              sizeof line,
              "%s|%s|%4d|%c| %s",
              {number, date, entry_kilobytes(entry), int((unsigned char)type[0]), text});
  put_text(line, true);
}

int index_browser(char* marks, bool last_page) {
  char path[PATH_SIZE];
  index_path(path);
  file index;
  if (!index.open(path, "rb")) {
    file_error(FE_OPEN, path);
    return KEY_ESCAPE;
  }
  // Page 0 is the last page, since pages are counted from the end of the index.
  if (last_page) current_page = 0;
  index_items items(index, index_count());
  int result = run_list_view(items, INDEX_LAYOUT, marks, current_page);
  index.close();
  return result;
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
  // The name is only a start: make_unique_name changes it in place, and the later steps use the
  // result.
  join_path(list_name, temp_dir, "INDEX");
  file list;
  if (!make_unique_name(list_name) || !list.open(list_name, "wt")) {
    file_error(FE_CREATE, list_name);
    return;
  }
  list.write_text(msg(67));
  list.write_text("\n\n");
  index_entry entry;
  // Stops at n even if the file holds more entries, because marks covers only n; a short read ends
  // it earlier.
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
  // Closing first makes sure the whole text is on disk before the viewer opens it. The file is
  // removed only after viewing.
  list.close();
  index.close();
  view_file(list_name);
  remove_file(list_name);
}

}  // namespace velk
