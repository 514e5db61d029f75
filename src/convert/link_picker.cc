// The link picker: the link file page by page from its start, in the list
// view every list of the program shares.
#include "convert/link_picker.h"

#include <cstring>

#include "platform/file.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/list_view.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

inline constexpr const char* KIND_NAMES[] = {"href", "mail", "map", "img"};

// Enter in voice mode counts the link spoken even when it was marked.
inline constexpr list_layout LINK_LAYOUT = {25, 77, "*\t\\", false, true, false};

int kind_of(const link_record& record) { return record.kind <= LINK_IMG ? record.kind : LINK_HREF; }

const char* record_text(const link_record& record) {
  return list_shows_url() ? record.url : record.label;
}

// The open link file, read record by record.
class link_items : public list_view {
 public:
  link_items(file& links, int n) : links_(links), n_(n) {}
  int count() const override { return n_; }
  bool load(int k) override {
    uint8_t raw[LINK_RECORD_SIZE];
    if (!read_list_record(links_, k, sizeof raw, raw, next_)) return false;
    decode_link_record(raw, record_);
    return true;
  }
  void show(int k, const char* marks) override { link_show(record_, k, n_, marks); }
  const char* search_text() const override { return record_text(record_); }
  bool command(int code, char* marks, int& count) override;

 private:
  file& links_;
  int n_;
  int next_ = 0;
  link_record record_;
};

// The text search: true ends the pick, false shows the page again.
bool link_search(link_items& items, char* marks, int& count) {
  new_line();
  for (;;) {
    put_msg(42, false);
    char pattern[80] = {};
    int length = read_line(pattern, 79, LINE_KANJI);
    if (length == KEY_ESCAPE) return false;
    if (length == 0) continue;
    int key = offer_matches(items, marks, count, pattern);
    if (key == '\r' || key == '/') return key == '\r';
    put_msg(43, true);
    new_line();
  }
}

bool link_items::command(int code, char* marks, int& count) {
  return code == LIST_TAB && link_search(*this, marks, count);
}

}  // namespace

void link_show(const link_record& record, int j, int n, const char* marks) {
  bool marked = marks[j] == MARK;
  int kind = kind_of(record);
  if (voice_mode) {
    list_voice_heading(j, n);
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
  list_number(number, j, marks);
  char text[68];
  copy_trimmed(text, record_text(record), 67);
  char line[120];
  format_text(line, sizeof line, "%s|%4s| %s", {number, KIND_NAMES[kind], text});
  put_text(line, true);
}

int link_pick(const char* link_file, char* marks, int n) {
  file links;
  if (!links.open(link_file, "rb")) {
    file_error(FE_OPEN, link_file);
    return KEY_ESCAPE;
  }
  link_items items(links, n);
  int page = 0;
  return run_list_view(items, LINK_LAYOUT, marks, page);
}

}  // namespace velk
