// The maintenance menu and the choice of the data directory in use.
#include "shell/maintenance_menu.h"

#include <cstring>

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

void maintenance_menu() {}

bool sort_index_by_date() { return false; }

void convert_local_file() {}

}  // namespace velk
