// The document menu: commands on the marked entries of the index.
#include "index/document_menu.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "convert/follow_links.h"
#include "index/document_ops.h"
#include "index/index_browser.h"
#include "index/index_file.h"
#include "platform/file.h"
#include "retrieval/bookmark_file.h"
#include "retrieval/bookmarks.h"
#include "retrieval/retrieval_list.h"
#include "retrieval/retrieve_menu.h"
#include "retrieval/url.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/file_locks.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

// Runs the index as two alternating screens: a browser where entries get marked, and a menu whose
// commands work on those marks. document_index repeats document_menu until the index is empty or
// the browser is left with Esc. The marks hold one char per entry, marks[k] for the entry at
// position k, and the commands here read the index from its start in step with them. The flag
// below carries over between rounds: it opens the browser on the last page, is cleared when a menu
// round ends, and is set again by a retrieval or by Esc in the browser.
bool browse_last_page = true;

namespace {

inline constexpr size_t MARKS_SIZE = 32767;

// Reads at the current position, so the caller starts at the front of the file and counts k
// itself. A short read, at the end or in a partly written last entry, gives false and leaves entry
// untouched.
bool read_next(file& index, index_entry& entry) {
  uint8_t raw[INDEX_ENTRY_SIZE];
  if (index.read(raw, sizeof raw) != sizeof raw) return false;
  decode_index_entry(raw, entry);
  return true;
}

bool open_index(file& index) {
  char path[PATH_SIZE];
  index_path(path);
  if (index.open(path, "rb")) return true;
  file_error(FE_OPEN, path);
  return false;
}

// Hands each of the m marked entries among the first n to add, in index
// order, each entry read first asking for room for one more entry in the
// file at path; returns the number handed over.
template <class Add>
int each_marked_entry(file& index, const char* marks, int n, int m, const char* path, Add add) {
  int done = 0;
  index_entry entry;
  // The limit on k is tested first, so marks is not consulted beyond n even if the file has grown
  // since it was counted.
  for (int k = 0; k < n && read_next(index, entry); ++k) {
    if (!check_disk_space(path, INDEX_ENTRY_SIZE)) break;
    // Spares reading the rest of a long index: with entries 1 and 2 marked out of 400, the loop
    // ends on entry 3.
    if (done >= m) break;
    if (marks[k] != MARK) continue;
    add(entry);
    ++done;
  }
  // Counts the calls of add, not their success; queue_for_retrieval keeps a count of its own for
  // that.
  return done;
}

// title belongs to the first marked entry, so message 90 counts the others: with three marked it
// gets 2, with one it is left out.
void show_menu(const char* title, int m) {
  new_line();
  put_msg(61, true);
  if (!voice_mode) new_line();
  put_msg_format(95, false, {title});
  if (m > 1) put_msg_format(90, false, {m - 1});
  new_line();
  if (!voice_mode) {
    new_line();
    put_msg(9, true);
    put_msg(10, true);
    put_msg(11, true);
    put_msg(18, false);
  }
}

// The title and address edits: one field of every marked entry, in place.
struct field_edit {
  int prompt;
  // Longest text without its ending zero; the entry's field and field_change::value must both hold
  // max + 1 bytes.
  int max;
  int mode;
  bool title;
};

// The new texts are asked for first, with the index open only for reading;
// they are then written in one short stretch under the directory's lock, to
// the entries that still name the same documents.
struct field_change {
  // Position in the index when the question was asked. It is checked together with file_name,
  // because another document may stand there by the time of writing.
  int k;
  char file_name[14];
  char value[130];
};

struct change_list {
  const field_edit* edit;
  std::vector<field_change> changes;
};

// Callback of index_update_marked. An entry whose position or file name no longer fits a change
// passes through as it is, so the edit is dropped rather than put on another document.
bool apply_change(index_entry& entry, int k, void* context) {
  const change_list& list = *static_cast<const change_list*>(context);
  for (const field_change& c : list.changes) {
    if (c.k != k || std::strcmp(c.file_name, entry.file_name) != 0) continue;
    char* field = list.edit->title ? entry.title : entry.url;
    // Clears the whole field first, or the end of a longer old text would stay in the index behind
    // the new one.
    std::memset(field, 0, size_t(list.edit->max + 1));
    copy_text(field, c.value, list.edit->max + 1);
  }
  return true;
}

void edit_marked(const char* marks, const field_edit& edit) {
  int n = index_count();
  change_list list{&edit, {}};
  file index;
  if (!open_index(index)) return;
  index_entry entry;
  for (int k = 0; k < n && read_next(index, entry); ++k) {
    if (marks[k] != MARK) continue;
    field_change c{};
    c.k = k;
    std::memcpy(c.file_name, entry.file_name, sizeof c.file_name);
    copy_text(c.value, edit.title ? entry.title : entry.url, edit.max + 1);
    put_msg(edit.prompt, false);
    int length = read_line(c.value, edit.max, edit.mode);
    // Esc ends the questions, not the edit: texts already entered are still written below.
    if (length == KEY_ESCAPE) break;
    // An emptied line (length 0) and the special keys from KEY_BASE up leave the entry as it was.
    if (length > 0 && length < KEY_BASE) list.changes.push_back(c);
  }
  index.close();
  if (list.changes.empty()) return;
  // A separate mark array names just the entries that got a new text, not all those the user
  // marked.
  std::vector<char> changed(size_t(n), 0);
  for (const field_change& c : list.changes) changed[size_t(c.k)] = MARK;
  index_update_marked(changed.data(), n, apply_change, &list);
}

// The menu of commands on the marked entries.
struct document_state {
  // Borrowed from document_menu, which owns the array for as long as the menu runs.
  char* marks;
  char title[81] = {};
  int m = 0;  // entries marked
};

int show_document_menu(document_state& d) {
  show_menu(d.title, d.m);
  return MENU_STAY;
}

void end_document_round(document_state&) {
  browse_last_page = false;
  new_line();
}

// After a retrieval the browser opens on the last page again.
int after_retrieval(bool retrieved) {
  if (!retrieved) return MENU_STAY;
  browse_last_page = true;
  // Shows the menu again without the end of a round, whose end_document_round would clear the flag
  // just set.
  return MENU_AGAIN;
}

// Move and erase return 1 on success, which ends the menu: the remaining entries have shifted, so
// the marks no longer fit them. When they fail or are declined, the menu stays with its marks.
const menu_item<document_state> DOCUMENT_ITEMS[] = {
    {'r',
     [](document_state& d) {
       // The && keeps the retrieve menu away when no link was queued.
       return after_retrieval(follow_links(d.marks) != 0 && retrieve_menu());
     }},
    {'p',
     [](document_state& d) {
       print_documents(d.marks);
       return MENU_STAY;
     }},
    {'s',
     [](document_state& d) {
       save_documents(d.marks);
       return MENU_STAY;
     }},
    {'m', [](document_state& d) { return move_documents(d.marks) ? 1 : MENU_STAY; }},
    {'e', [](document_state& d) { return erase_documents(d.marks) ? 1 : MENU_STAY; }},
    {'b',
     [](document_state& d) {
       add_bookmarks(d.marks);
       return MENU_STAY;
     }},
    {'l',
     [](document_state& d) {
       return after_retrieval(queue_for_retrieval(d.marks) != 0 && retrieve_menu());
     }},
    {'t',
     [](document_state& d) {
       edit_titles(d.marks);
       return MENU_STAY;
     }},
    {'u',
     [](document_state& d) {
       edit_urls(d.marks);
       return MENU_STAY;
     }},
    {'c',
     [](document_state&) {
       conversion_menu();
       return MENU_STAY;
     }},
    {'\r',
     [](document_state& d) {
       view_documents(d.marks);
       return MENU_STAY;
     }},
    {KEY_ESC, [](document_state&) { return 1; }},
    {'?',
     [](document_state&) {
       put_msg(9, true);
       put_msg(10, true);
       put_msg(11, true);
       return MENU_STAY;
     },
     only_in_voice_mode<document_state>},
};

// The conversion settings: HTML view, kanji code and the three options.
struct conversion_state {};

int show_conversion_menu(conversion_state&) {
  new_line();
  put_msg(12, true);
  if (!voice_mode) {
    put_msg(13, true);
    put_msg(14, true);
  }
  put_msg(18, false);
  return MENU_STAY;
}

void end_conversion_round(conversion_state&) { new_line(); }

const menu_item<conversion_state> CONVERSION_ITEMS[] = {
    {'t', [](conversion_state&) { return MENU_STAY; }},  // no action of its own
    {'h',
     [](conversion_state&) {
       choose_html_view();
       return MENU_STAY;
     }},
    {'k',
     [](conversion_state&) {
       choose_kanji_code();
       return MENU_STAY;
     }},
    {'a',
     [](conversion_state&) {
       choose_option(msg(84), OPT_LINK_BRACKET);
       return MENU_STAY;
     }},
    {'i',
     [](conversion_state&) {
       choose_option(msg(85), OPT_SHOW_IMAGES);
       return MENU_STAY;
     }},
    {'s',
     [](conversion_state&) {
       choose_option(msg(93), OPT_LEVEL_BULLETS);
       return MENU_STAY;
     }},
    {'?',
     [](conversion_state&) {
       put_msg(13, true);
       put_msg(14, true);
       return MENU_STAY;
     }},
    {KEY_ESC, [](conversion_state&) { return 0; }},
};

}  // namespace

void document_index() {
  for (;;) {
    // Counted anew each round, since erasing, moving and retrieving change the number of entries.
    int n = index_count();
    if (n == 0) {
      put_msg(60, true);
      new_line();
      return;
    }
    // False means Esc in the browser or no memory for the marks; going on after the latter could
    // repeat the same failure endlessly.
    if (!document_menu(n)) {
      new_line();
      return;
    }
  }
}

bool document_menu(int n) {
  // Room for every entry an index can hold: a retrieval started from this
  // menu may add entries, and every command counts the index afresh.
  std::unique_ptr<char[]> owned(new (std::nothrow) char[MARKS_SIZE]);
  if (!owned) {
    report_no_memory(msg(35));
    return false;
  }
  char* marks = owned.get();
  std::memset(marks, 0, MARKS_SIZE);
  if (index_browser(marks, browse_last_page) == KEY_ESCAPE) {
    browse_last_page = true;
    return false;
  }
  document_state state{marks};
  first_marked_title(marks, n, state.title);
  state.m = mark_count(marks, n);
  run_menu(make_menu(show_document_menu, DOCUMENT_ITEMS, true, end_document_round), state);
  // True however the menu was left, so that document_index shows the browser again.
  return true;
}

void conversion_menu() {
  conversion_state state;
  run_menu(make_menu(show_conversion_menu, CONVERSION_ITEMS, false, end_conversion_round), state);
}

void choose_html_view() {
  static const char* const words[] = {"plain", "html"};
  new_line();
  put_msg(58, false);
  // Starts on the present setting, so Enter alone changes nothing: with OPT_HTML_TO_TEXT set,
  // start is 0, "plain".
  int start = (settings.flags & OPT_HTML_TO_TEXT) ? 0 : 1;
  if (choose_item(words, 2, start) == 0)
    settings.flags |= OPT_HTML_TO_TEXT;
  else
    settings.flags &= uint16_t(~OPT_HTML_TO_TEXT);
}

void choose_kanji_code() {
  static const char* const words[] = {"auto", "jis", "sjis", "euc", "utf8"};
  new_line();
  put_msg(59, false);
  // A stored value above 4 has no word in the list, so the choice then starts on "auto".
  int start = settings.kanji_code <= 4 ? settings.kanji_code : 0;
  // The position itself is stored, which ties the order of words to the setting's values: "sjis"
  // is 2.
  settings.kanji_code = uint16_t(choose_item(words, 5, start));
}

void choose_option(const char* question, unsigned bit) {
  static const char* const words[] = {"yes", "no"};
  new_line();
  put_text(question, false);
  int start = (settings.flags & bit) ? 0 : 1;
  if (choose_item(words, 2, start) == 0)
    settings.flags = uint16_t(settings.flags | bit);
  else
    settings.flags = uint16_t(settings.flags & ~bit);
}

void add_bookmarks(const char* marks) {
  int n = index_count();
  int m = mark_count(marks, n);
  file index;
  if (!open_index(index)) return;
  char path[PATH_SIZE];
  rc_path(path, "bookmark.rc");
  // bookmark.rc and the bookmark.db compiled from it change together.
  file_lock lock;
  if (!take_file_lock(lock, path)) return;
  file rc;
  if (!bookmark_open_append(rc, path)) return;

  int written = each_marked_entry(index, marks, n, m, path, [&rc](const index_entry& entry) {
    bookmark_append(rc, entry.title, entry.url);
  });
  rc.close();
  index.close();
  // Runs once rc is closed, so that it works on the finished text, and still under the lock. With
  // nothing written it is skipped.
  if (written != 0) bookmark_compile();
  new_line();
  put_msg_format(96, true, {written});
}

int queue_for_retrieval(const char* marks) {
  int n = index_count();
  int m = mark_count(marks, n);
  file index;
  // A failure returns 0 like an empty result, so the menu does not go on to the retrieve menu.
  if (!open_index(index)) return 0;
  char path[PATH_SIZE];
  list_path(path);
  file_lock lock;
  if (!take_file_lock(lock, path)) return 0;
  list_prepare(path);
  file list;
  if (!list_open_append(list, path)) return 0;
  int added = 0;
  each_marked_entry(index, marks, n, m, path, [&](const index_entry& entry) {
    // An address the list already has is not counted: with two entries marked and one of them
    // listed, added ends at 1.
    if (list_append_entry(list, entry.url, nullptr, entry.title)) ++added;
  });
  list.close();
  index.close();
  new_line();
  put_msg_format(66, true, {added});
  return added;
}

void edit_titles(const char* marks) {
  edit_marked(marks, {62, 80, LINE_PREFILL | LINE_KANJI, true});
}

void edit_urls(const char* marks) { edit_marked(marks, {63, 128, LINE_PREFILL, false}); }

}  // namespace velk
