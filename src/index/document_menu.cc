// The document index: the browser and the menu of commands on the marked
// entries, with the commands that touch only the index, the bookmark file
// and the retrieval list.
#include "index/document_menu.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "convert/links.h"
#include "index/document_ops.h"
#include "index/index_browser.h"
#include "index/index_file.h"
#include "platform/file.h"
#include "retrieval/bookmarks.h"
#include "retrieval/retrieval_list.h"
#include "retrieval/retrieve_menu.h"
#include "retrieval/url.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/file_locks.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

bool browse_last_page = true;

namespace {

inline constexpr size_t MARKS_SIZE = 32767;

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
  int max;
  int mode;
  bool title;
};

// The new texts are asked for first, with the index open only for reading;
// they are then written in one short stretch under the directory's lock, to
// the entries that still name the same documents.
struct field_change {
  int k;
  char file_name[14];
  char value[130];
};

struct change_list {
  const field_edit* edit;
  std::vector<field_change> changes;
};

bool apply_change(index_entry& entry, int k, void* context) {
  const change_list& list = *static_cast<const change_list*>(context);
  for (const field_change& c : list.changes) {
    if (c.k != k || std::strcmp(c.file_name, entry.file_name) != 0) continue;
    char* field = list.edit->title ? entry.title : entry.url;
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
    if (length == KEY_ESCAPE) break;
    if (length > 0 && length < KEY_BASE) list.changes.push_back(c);
  }
  index.close();
  if (list.changes.empty()) return;
  std::vector<char> changed(size_t(n), 0);
  for (const field_change& c : list.changes) changed[size_t(c.k)] = MARK;
  index_update_marked(changed.data(), n, apply_change, &list);
}

}  // namespace

void document_index() {
  for (;;) {
    int n = index_count();
    if (n == 0) {
      put_msg(60, true);
      new_line();
      return;
    }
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
  char title[81] = {};
  first_marked_title(marks, n, title);
  int m = mark_count(marks, n);
  const char* keys = voice_mode ? "rpsmebltuc\r\x1b?" : "rpsmebltuc\r\x1b";

  for (;;) {
    show_menu(title, m);
    int key = get_key_command(keys);
    new_line();
    switch (key) {
      case '\r':
        view_documents(marks);
        break;
      case 'p':
        print_documents(marks);
        break;
      case 's':
        save_documents(marks);
        break;
      case 'm':
        if (move_documents(marks)) return true;
        break;
      case 'e':
        if (erase_documents(marks)) return true;
        break;
      case 'r':
        if (follow_links(marks) != 0 && retrieve_menu()) {
          browse_last_page = true;
          continue;
        }
        break;
      case 'l':
        if (queue_for_retrieval(marks) != 0 && retrieve_menu()) {
          browse_last_page = true;
          continue;
        }
        break;
      case 'b':
        add_bookmarks(marks);
        break;
      case 't':
        edit_titles(marks);
        break;
      case 'u':
        edit_urls(marks);
        break;
      case 'c':
        conversion_menu();
        break;
      case '?':
        put_msg(9, true);
        put_msg(10, true);
        put_msg(11, true);
        break;
      case '\x1b':
        return true;
      default:
        break;
    }
    browse_last_page = false;
    new_line();
  }
}

void conversion_menu() {
  for (;;) {
    new_line();
    put_msg(12, true);
    if (!voice_mode) {
      put_msg(13, true);
      put_msg(14, true);
    }
    put_msg(18, false);
    int key = get_key_command("thkais?\x1b");
    switch (key) {
      case 'h':
        choose_html_view();
        break;
      case 'k':
        choose_kanji_code();
        break;
      case 'a':
        choose_option(msg(84), OPT_LINK_BRACKET);
        break;
      case 'i':
        choose_option(msg(85), OPT_SHOW_IMAGES);
        break;
      case 's':
        choose_option(msg(93), OPT_LEVEL_BULLETS);
        break;
      case '?':
        put_msg(13, true);
        put_msg(14, true);
        break;
      case '\x1b':
        return;
      default:  // 't' has no action of its own
        break;
    }
    new_line();
  }
}

void choose_html_view() {
  static const char* const words[] = {"plain", "html"};
  new_line();
  put_msg(58, false);
  int start = (settings.flags & OPT_HTML_TO_TEXT) ? 0 : 1;
  if (choose_item(words, 2, start) == 0)
    settings.flags |= OPT_HTML_TO_TEXT;
  else
    settings.flags &= uint16_t(~OPT_HTML_TO_TEXT);
}

void choose_kanji_code() {
  static const char* const words[] = {"auto", "jis", "sjis", "euc"};
  new_line();
  put_msg(59, false);
  int start = settings.kanji_code <= 3 ? settings.kanji_code : 0;
  settings.kanji_code = uint16_t(choose_item(words, 4, start));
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
  if (!rc.open(path, "a+t")) {
    file_error(FE_APPEND, path);
    return;
  }
  rc.seek(0);
  // The read that meets the end clears line_buffer, so the last line's
  // first byte is kept as it comes.
  bool any = false;
  char last_first = '\0';
  while (rc.read_line(line_buffer, LINE_BUFFER_SIZE)) {
    any = true;
    last_first = line_buffer[0];
  }
  rc.seek_end();
  if (any && last_first != '\n') rc.write_text("\n");

  int written = 0;
  index_entry entry;
  for (int k = 0; k < n && read_next(index, entry); ++k) {
    if (!check_disk_space(path, INDEX_ENTRY_SIZE)) break;
    if (written >= m) break;
    if (marks[k] != MARK) continue;
    // Title and address came from a document: each stays on its line.
    drop_control_bytes(entry.title);
    drop_control_bytes(entry.url);
    rc.write_text("*Bookmark ");
    rc.write_text(entry.title);
    rc.write_text("\n");
    rc.write_text(entry.url);
    rc.write_text("\n\n");
    ++written;
  }
  rc.close();
  index.close();
  if (written != 0) bookmark_compile();
  new_line();
  put_msg_format(96, true, {written});
}

int queue_for_retrieval(const char* marks) {
  int n = index_count();
  int m = mark_count(marks, n);
  file index;
  if (!open_index(index)) return 0;
  char path[PATH_SIZE];
  list_path(path);
  file_lock lock;
  if (!take_file_lock(lock, path)) return 0;
  if (file_size(path) == 0) list_create(path);
  file list;
  if (!list.open(path, "a+t")) {
    file_error(FE_APPEND, path);
    return 0;
  }
  int added = 0;
  int done = 0;
  index_entry entry;
  for (int k = 0; k < n && read_next(index, entry); ++k) {
    if (!check_disk_space(path, INDEX_ENTRY_SIZE)) break;
    if (done >= m) break;
    if (marks[k] != MARK) continue;
    char address[URL_SIZE] = {};
    copy_text(address, entry.url, sizeof address);
    drop_control_bytes(address);
    drop_control_bytes(entry.title);
    if (char* hash = std::strrchr(address, '#')) *hash = '\0';
    char matched[129] = {};
    if (list_find_url(list, address, matched)) {
      put_msg_format(55, true, {matched});
    } else {
      list.seek_end();
      list.write_text(";");
      list.write_text(entry.title);
      list.write_text("\n");
      list.write_text(address);
      list.write_text("\n\n");
      ++added;
    }
    ++done;
  }
  list.close();
  index.close();
  new_line();
  put_msg_format(66, true, {added});
  return added;
}

void edit_titles(const char* marks) { edit_marked(marks, {62, 80, LINE_PREFILL | LINE_KANJI, true}); }

void edit_urls(const char* marks) { edit_marked(marks, {63, 128, LINE_PREFILL, false}); }

}  // namespace velk
