// The maintenance menu: index sort, settings, bookmarks, shell, local files, data directory.
#include "shell/maintenance_menu.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "convert/document_copy.h"
#include "convert/html_to_text.h"
#include "index/index_file.h"
#include "platform/file.h"
#include "retrieval/bookmarks.h"
#include "retrieval/progress_dots.h"
#include "shell/cache_file.h"
#include "shell/config.h"
#include "shell/config_rc.h"
#include "shell/console.h"
#include "shell/data_dirs.h"
#include "shell/external.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

// Seconds of the day and the date as one key; earlier sorts first.
uint64_t date_key(const index_entry& e) {
  uint64_t day = (uint64_t(e.date.year) << 16) | (uint64_t(e.date.month) << 8) | e.date.day;
  return day * 86400u + uint64_t(e.time.hour) * 3600u + uint64_t(e.time.minute) * 60u + e.time.second;
}

void edit_config() {
  char path[PATH_SIZE];
  rc_path(path, "config.rc");
  if (!edit_file(path)) return;
  if (is_newer("config.rc", "dorv.ini") && parse_config()) save_cache();
}

void edit_bookmarks() {
  char path[PATH_SIZE];
  rc_path(path, "bookmark.rc");
  if (!edit_file(path)) return;
  if (is_newer("bookmark.rc", "bookmark.db")) bookmark_compile();
}

void run_shell() {
  new_line();
  put_msg(73, true);
  run_command(msg(154));
  new_line();
  put_msg(74, true);
}

// A local file name, starting from local_dir; false on Esc.
bool ask_local_name(char* name, int prompt) {
  for (;;) {
    put_msg(prompt, false);
    copy_text(name, settings.local_dir, PATH_SIZE);
    int length = read_line(name, PATH_SIZE - 2, LINE_PREFILL | LINE_KANJI);
    if (length == KEY_ESCAPE) return false;
    if (length > 0 && length < KEY_BASE) return true;
  }
}

}  // namespace

namespace {

struct maintenance_state {};

int show_maintenance(maintenance_state&) {
  new_line();
  new_line();
  put_msg(15, true);
  if (!voice_mode) {
    new_line();
    put_msg(16, true);
    put_msg(17, true);
    put_msg(18, false);
  }
  return MENU_STAY;
}

const menu_item<maintenance_state> MAINTENANCE_ITEMS[] = {
    {'h', [](maintenance_state&) { convert_local_file(); return MENU_STAY; }},
    {'c', [](maintenance_state&) { edit_config(); return MENU_STAY; }},
    {'b', [](maintenance_state&) { edit_bookmarks(); return MENU_STAY; }},
    {'d', [](maintenance_state&) { run_shell(); return MENU_STAY; }},
    {'s', [](maintenance_state&) { sort_index_by_date(); return MENU_STAY; }},
    {'n', [](maintenance_state&) {
       put_msg(75, false);
       current_data_dir = choose_data_dir();
       return MENU_STAY;
     }},
    {'\x1b', [](maintenance_state&) { return 0; }},
    {'?', [](maintenance_state&) {
       put_msg(16, true);
       put_msg(17, true);
       return MENU_STAY;
     }, only_in_voice_mode<maintenance_state>},
};

// The menu over a local file converted to text: view, save, print.
struct local_file_state {
  char out[PATH_SIZE];
};

int show_local_file(local_file_state&) {
  new_line();
  put_msg(91, true);
  if (!voice_mode) {
    put_msg(92, true);
    put_msg(18, false);
  }
  return MENU_STAY;
}

const menu_item<local_file_state> LOCAL_FILE_ITEMS[] = {
    {'s', [](local_file_state& l) {
       char name[PATH_SIZE];
       if (ask_local_name(name, 69)) copy_file(l.out, name);
       return MENU_STAY;
     }},
    {'p', [](local_file_state& l) { print_file(l.out); return MENU_STAY; }},
    {'\r', [](local_file_state& l) { view_file(l.out); return MENU_STAY; }},
    {'\x1b', [](local_file_state& l) {
       discard_file(l.out);
       return 0;
     }},
    {'?', [](local_file_state&) { put_msg(92, true); return MENU_STAY; },
     only_in_voice_mode<local_file_state>},
};

}  // namespace

void maintenance_menu() {
  maintenance_state state;
  run_menu(make_menu(show_maintenance, MAINTENANCE_ITEMS, true), state);
}

// Oldest first, equal stamps in file order. The keys are gathered in one
// pass and sorted stably, which gives the order of repeated selection of
// the earliest unmarked entry without reading the index once per entry.
bool sort_index_by_date() {
  // Every whole entry of the file, also past the 32767 that the list views
  // count: the sorted file replaces the index, so none may be left out.
  char index[PATH_SIZE], temp[PATH_SIZE];
  index_path(index);
  const size_t n = file_size(index) / INDEX_ENTRY_SIZE;
  std::unique_ptr<uint64_t[]> keys(new (std::nothrow) uint64_t[n > 0 ? n : 1]);
  std::unique_ptr<size_t[]> order(new (std::nothrow) size_t[n > 0 ? n : 1]);
  if (!keys || !order) {
    report_no_memory(msg(78));
    return false;
  }
  join_path(temp, current_data_dir, "temp");
  if (!make_unique_name(temp)) {
    file_error(FE_CREATE, temp);
    return false;
  }
  file in, out;
  if (!in.open(index, "rb")) {
    file_error(FE_OPEN, index);
    return false;
  }
  if (!out.open(temp, "wb")) {
    file_error(FE_CREATE, temp);
    return false;
  }
  uint8_t bytes[INDEX_ENTRY_SIZE];
  index_entry entry;
  size_t read = 0;
  while (read < n && in.read(bytes, INDEX_ENTRY_SIZE) == size_t(INDEX_ENTRY_SIZE)) {
    decode_index_entry(bytes, entry);
    keys[read] = date_key(entry);
    order[read] = read;
    ++read;
  }
  std::stable_sort(order.get(), order.get() + read,
                   [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  bool progress = (settings.flags & OPT_PROGRESS) != 0;
  if (progress) progress_dots(uint32_t(read), 0);
  bool ok = true;
  for (size_t i = 0; i < read && ok; ++i) {
    ok = in.seek(uint32_t(order[i] * INDEX_ENTRY_SIZE)) &&
         in.read(bytes, INDEX_ENTRY_SIZE) == size_t(INDEX_ENTRY_SIZE) &&
         out.write(bytes, INDEX_ENTRY_SIZE) == size_t(INDEX_ENTRY_SIZE);
    if (progress) progress_dots(uint32_t(i + 1), 1);
  }
  if (ok) ok = out.flush();
  in.close();
  out.close();
  if (!ok) {
    file_error(FE_WRITE, temp);
    remove_file(temp);
    return false;
  }
  put_msg(79, true);
  // Renamed over the old index, so there is never a moment without one.
  if (!rename_file(temp, index)) {
    file_error(FE_CREATE, index);
    remove_file(temp);
    return false;
  }
  return true;
}

void convert_local_file() {
  char input[PATH_SIZE];
  if (!ask_local_name(input, 65)) return;
  char tmp[PATH_SIZE];
  char out[PATH_SIZE];
  if (!temp_file_name(tmp, "temp") || !temp_file_name(out, "plain")) return;
  if (!document_copy(input, tmp)) {
    discard_file(tmp);
    return;
  }
  bool converted = html_to_text(tmp, out) != 0;
  remove_file(tmp);
  if (!converted) {
    discard_file(out);
    return;
  }
  local_file_state state;
  copy_text(state.out, out, PATH_SIZE);
  run_menu(make_menu(show_local_file, LOCAL_FILE_ITEMS, true), state);
}

}  // namespace velk
