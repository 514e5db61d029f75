// The maintenance menu and the choice of the data directory in use.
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
#include "retrieval/url.h"
#include "shell/external.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/text_util.h"

#include "shell/config.h"
#include "shell/console.h"
#include "shell/keys.h"

namespace velk {

namespace {

void put_bytes(const char* text) {
  for (const char* p = text; *p; ++p) put_char((unsigned char)*p);
}

int position_of_current() {
  for (int i = 0; i < data_dir_total; ++i)
    if (data_dirs[i] == current_data_dir) return i;
  for (int i = 0; i < data_dir_total; ++i)
    if (current_data_dir && std::strcmp(data_dirs[i], current_data_dir) == 0) return i;
  return 0;
}

}  // namespace

const char* choose_data_dir() {
  if (data_dir_total <= 0) return current_data_dir;
  const int start = position_of_current();
  int i = start;
  put_bytes(data_dirs[i]);
  for (;;) {
    int key = wait_key();
    if (key == ' ') {
      erase_chars(int(std::strlen(data_dirs[i])));
      i = (i + 1) % data_dir_total;
      put_bytes(data_dirs[i]);
    } else if (key == '\r') {
      new_line();
      return data_dirs[i];
    } else if (key == 27) {
      erase_chars(int(std::strlen(data_dirs[i])));
      put_bytes(data_dirs[start]);
      new_line();
      return data_dirs[start];
    } else if (key == 0) {
      // The second code of a cursor or function key.
      drop_waiting_key();
    }
  }
}

void maintenance_menu() {
  char keys[12] = "hcbdsn\x1b";
  if (voice_mode) std::strcat(keys, "?");
  for (;;) {
    new_line();
    new_line();
    put_msg(15, true);
    if (!voice_mode) {
      new_line();
      put_msg(16, true);
      put_msg(17, true);
      put_msg(18, false);
    }
    int key = get_key_command(keys);
    new_line();
    char path[PATH_SIZE];
    switch (key) {
      case 's': sort_index_by_date(); break;
      case 'c':
        rc_path(path, "config.rc");
        edit_file(path);
        if (is_newer("config.rc", "dorv.ini") && parse_config()) save_cache();
        break;
      case 'b':
        rc_path(path, "bookmark.rc");
        edit_file(path);
        if (is_newer("bookmark.rc", "bookmark.db")) bookmark_compile();
        break;
      case 'd':
        new_line();
        put_msg(73, true);
        run_command(msg(154));
        new_line();
        put_msg(74, true);
        break;
      case 'h': convert_local_file(); break;
      case 'n':
        put_msg(75, false);
        current_data_dir = choose_data_dir();
        break;
      case '?':
        put_msg(16, true);
        put_msg(17, true);
        break;
      case 0x1B: return;
    }
  }
}

namespace {

// Seconds of the day and the date as one key: year, month, day, then time.
uint64_t date_key(const index_entry& e) {
  return (uint64_t(e.date.year) << 40) | (uint64_t(e.date.month) << 32) |
         (uint64_t(e.date.day) << 24) |
         uint64_t(e.time.hour * 3600u + e.time.minute * 60u + e.time.second);
}

}  // namespace

// Oldest first, equal stamps in file order. The keys are gathered in one
// pass and sorted stably, which gives the order of repeated selection of
// the earliest unmarked entry without reading the index once per entry.
bool sort_index_by_date() {
  int n = index_count();
  std::unique_ptr<uint64_t[]> keys(new (std::nothrow) uint64_t[size_t(n > 0 ? n : 1)]);
  std::unique_ptr<int[]> order(new (std::nothrow) int[size_t(n > 0 ? n : 1)]);
  if (!keys || !order) {
    report_no_memory(msg(78));
    return false;
  }
  char index[PATH_SIZE], temp[PATH_SIZE];
  index_path(index);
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
  int read = 0;
  while (read < n && in.read(bytes, INDEX_ENTRY_SIZE) == size_t(INDEX_ENTRY_SIZE)) {
    decode_index_entry(bytes, entry);
    keys[size_t(read)] = date_key(entry);
    order[size_t(read)] = read;
    ++read;
  }
  std::stable_sort(order.get(), order.get() + read,
                   [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
  bool progress = (settings.flags & OPT_PROGRESS) != 0;
  if (progress) progress_dots(uint32_t(read), 0);
  bool ok = true;
  for (int i = 0; i < read && ok; ++i) {
    ok = in.seek(uint32_t(order[size_t(i)]) * INDEX_ENTRY_SIZE) &&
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
  char name[PATH_SIZE];
  for (;;) {
    put_msg(65, false);
    copy_text(name, settings.local_dir, 129);
    int length = read_line(name, 128, LINE_PREFILL | LINE_KANJI);
    if (length == KEY_ESCAPE) return;
    if (length > 0 && length < KEY_BASE) break;
  }
  char temp[PATH_SIZE], out[PATH_SIZE];
  join_path(temp, temp_dir, "temp");
  join_path(out, temp_dir, "plain");
  if (!make_unique_name(temp) || !make_unique_name(out)) return;
  if (!document_copy(name, temp)) {
    if (file_exists(temp)) remove_file(temp);
    return;
  }
  int converted = html_to_text(temp, out);
  remove_file(temp);
  if (!converted) {
    if (file_exists(out)) remove_file(out);
    return;
  }
  char keys[8] = "sp\r\x1b";
  if (voice_mode) std::strcat(keys, "?");
  for (;;) {
    new_line();
    put_msg(91, true);
    if (!voice_mode) {
      put_msg(92, true);
      put_msg(18, false);
    }
    int key = get_key_command(keys);
    new_line();
    switch (key) {
      case '\r': view_file(out); break;
      case 's':
        for (;;) {
          put_msg(69, false);
          copy_text(name, settings.local_dir, 129);
          int length = read_line(name, 128, LINE_PREFILL | LINE_KANJI);
          if (length == KEY_ESCAPE) break;
          if (length == 0 || length >= KEY_BASE) continue;
          copy_file(out, name);
          break;
        }
        break;
      case 'p': print_file(out); break;
      case '?': put_msg(92, true); break;
      case 0x1B:
        if (file_exists(out)) remove_file(out);
        return;
    }
  }
}

}  // namespace velk
