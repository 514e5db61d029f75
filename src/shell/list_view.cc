// The shared list view: paging, the page header and prompt, and the
// commands every list has in common.
#include "shell/list_view.h"

#include <algorithm>
#include <cstring>

#include "platform/file.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/keys.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

// The default for a list without commands of its own: false keeps the view open and shows the page
// again.
bool list_view::command(int, char*, int&) { return false; }

bool list_shows_url() { return (settings.flags & OPT_SHOW_URL) != 0; }

// number needs 16 bytes. k counts from 0 and is shown from 1, so item 0 appears as "   1", or as
// "Mark" once marked.
void list_number(char* number, int k, const char* marks) {
  if (marks[k] == MARK)
    copy_text(number, "Mark", 16);
  else
    format_text(number, 16, "%4d", {k + 1});
}

void list_voice_heading(int k, int n) {
  new_line();
  put_msg_format(101, false, {n, k + 1});
  put_char(' ');
}

bool read_list_record(file& f, int k, size_t size, uint8_t* raw, int& next) {
  // A 32-bit offset: record 271 of an index already lies past 65535.
  if (k != next && !f.seek(uint32_t(k) * uint32_t(size))) return false;
  // next is the record the file stands at, which saves the seek when reading in order. It is
  // unknown until the read succeeds, so a short read forces a seek the next time.
  next = -1;
  if (f.read(raw, size) != size) return false;
  next = k + 1;
  return true;
}

// count grows just when the mark is new, so marking an item twice counts it once.
void mark_item(char* marks, int k, int& count) {
  if (marks[k] != MARK) ++count;
  marks[k] = MARK;
}

namespace {

// Page numbers run from 1; from the end, the first page takes what is left.
struct pager {
  int n;
  int size;
  int pages;
  bool from_end;

  pager(int count, bool end) : n(count), from_end(end) {
    // One item a page in voice mode; a screen too small still pages.
    int lines = settings.screen_lines;
    // Four lines are kept free of items: 24 screen lines give 20 items a page. The division below
    // rounds up, so 45 items make 3 pages and none make 0.
    size = voice_mode ? 1 : lines > 5 ? lines - 4 : 1;
    pages = (n + size - 1) / size;
  }
  // With 45 items and 20 a page, counting from the end gives page 1 items 0 to 4, page 2 items 5
  // to 24 and page 3 items 25 to 44. end_of is one past the last item.
  int first_of(int p) const {
    return from_end ? std::max(0, n - (pages - p + 1) * size) : (p - 1) * size;
  }
  int end_of(int p) const { return from_end ? n - (pages - p) * size : std::min(p * size, n); }
  int page_of(int k) const {
    if (!from_end) return k / size + 1;
    // The short first page is taken off before dividing. With 45 items rem is 5: item 4 gives 19 /
    // 20 + 1 = page 1, item 5 gives 20 / 20 + 1 = page 2.
    int rem = n % size;
    return (k - rem + size) / size + (rem != 0 ? 1 : 0);
  }
};

void show_header(const list_layout& layout, int page, int pages) {
  new_line();
  put_msg_format(layout.header, true, {page, pages});
  put_msg_format(layout.header + 1, true, {list_shows_url() ? "URL" : "Title"});
  put_msg(layout.header + 2, true);
}

}  // namespace

// Shows items up to the end of a page, then reads one command, which either sets a result and ends
// the view or picks the item to go on from. page is read at the start and kept current, so a
// caller can return to the same page. The result is the count of marks or KEY_ESCAPE.
int run_list_view(list_view& items, const list_layout& layout, char* marks, int& page) {
  const int n = items.count();
  const pager at(n, layout.from_end);
  char keys[16];
  // One byte is held back for the "?" that voice mode adds.
  copy_text(keys, layout.keys, sizeof keys - 1);
  if (voice_mode) std::strcat(keys, "?");

  // Page 0 or one past the last opens the default page: the first, or the last when counting from
  // the end.
  int k = page != 0 && page <= at.pages ? at.first_of(page)
                                        : at.first_of(at.from_end ? at.pages : 1);
  int count = 0;
  int result = -1;
  while (result < 0) {
    if (k >= n || !items.load(k)) break;
    page = at.page_of(k);
    if (k == at.first_of(page) && !voice_mode) show_header(layout, page, at.pages);
    items.show(k, marks);
    if (k + 1 != at.end_of(page)) {
      ++k;
      continue;
    }

    put_msg(layout.prompt, false);
    ListCommand command = read_list_command(keys);
    // Unless a command moves elsewhere, the same page is shown again, now with its new marks.
    int next = at.first_of(page);
    if (command.first < KEY_BASE) {
      // A range outside the list marks nothing. "3-7" marks indexes 2 to 6; Enter then ends the
      // view, while "/" stays on the page.
      if (command.first >= 1 && command.last <= n) {
        for (int i = command.first - 1; i < command.last; ++i) mark_item(marks, i, count);
        if (command.by_enter) result = count;
      }
    } else {
      switch (command.first) {
        case LIST_ENTER:
          // A voice page holds a single item, so k is the one just read out, and Enter or "/"
          // marks it. With recount it is counted even if it was marked before.
          if (voice_mode) {
            if (layout.recount) {
              marks[k] = MARK;
              ++count;
            } else {
              mark_item(marks, k, count);
            }
          }
          // Enter with nothing marked does not end the view.
          if (command.by_enter && count != 0) result = count;
          break;
        case LIST_ALL:
          std::memset(marks, MARK, size_t(n));
          count = n;
          result = count;
          break;
        case LIST_NEXT:
          if (page != at.pages) next = at.first_of(page + 1);
          break;
        case LIST_PREVIOUS:
          if (page != 1) next = at.first_of(page - 1);
          break;
        case LIST_FIRST:
          next = 0;
          break;
        case LIST_LAST:
          next = at.first_of(at.pages);
          break;
        case LIST_COLUMN:
          settings.flags ^= OPT_SHOW_URL;
          new_line();
          break;
        case KEY_HELP:
          put_msg(106, true);
          put_msg(107, true);
          new_line();
          break;
        case KEY_ESCAPE:
          result = KEY_ESCAPE;
          break;
        default:
          if (items.command(command.first, marks, count)) result = count;
          break;
      }
    }
    k = next;
  }
  if (layout.end_line) new_line();
  // A negative result means the list was empty or an item did not load; the marks made so far
  // still count.
  return result < 0 ? count : result;
}

// Offers the unmarked items that pass the test, one at a time. Enter or "/" marks the item and
// returns that key, Esc returns without marking, and Tab goes on to the next. 0 means the list ran
// out or an item did not load.
int offer_items(list_view& items, char* marks, int& count,
                bool (*passes)(const list_view& items, const void* context), const void* context) {
  static constexpr char PROMPT_KEYS[] = {'\r', '\t', char(KEY_ESC), '/', '\0'};
  const int n = items.count();
  for (int i = 0; i < n; ++i) {
    // Tested before loading, so a marked item costs no read.
    if (marks[i] == MARK) continue;
    if (!items.load(i)) break;
    if (!passes(items, context)) continue;
    new_line();
    items.show(i, marks);
    int key = list_prompt(PROMPT_KEYS);
    if (key == '/' || key == '\r') {
      mark_item(marks, i, count);
      return key;
    }
    if (key == KEY_ESC) return key;
  }
  return 0;
}

namespace {

bool holds_pattern(const list_view& items, const void* pattern) {
  bool any_case = (settings.flags & OPT_ANY_CASE) != 0;
  // A match at the very start is position 0, hence the comparison with >= 0.
  return find_text(items.search_text(), static_cast<const char*>(pattern), any_case) >= 0;
}

}  // namespace

int offer_matches(list_view& items, char* marks, int& count, const char* pattern) {
  return offer_items(items, marks, count, holds_pattern, pattern);
}

}  // namespace velk
