// The data directories: home_dir's netdata/ and those config.rc adds, one in use at a time.
#include "shell/data_dirs.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "shell/config.h"
#include "shell/config_rc.h"
#include "shell/console.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

// Needs settings.data_dir_count from parse_config and the loaded messages, whose texts 140 and 142
// are the keys. Entry 0 is the home netdata/ directory; the DataDir lines fill the rest in file
// order. When config.rc cannot be opened, the array stays allocated with entry 0 set, until
// release_data_dirs.
bool build_data_dirs() {
  release_data_dirs();
  const int count = std::max(1, int(settings.data_dir_count));
  data_dirs = new (std::nothrow) char[count][DATA_DIR_SIZE];
  if (!data_dirs) {
    report_no_memory(msg(34));
    return false;
  }
  std::memset(data_dirs, 0, sizeof(char[DATA_DIR_SIZE]) * size_t(count));
  data_dir_total = count;
  char first[PATH_SIZE];
  join_path(first, home_dir, "netdata");
  append_text(first, DIR_SEP_TEXT, PATH_SIZE);
  copy_text(data_dirs[0], first, DATA_DIR_SIZE);
  file in;
  if (!open_config_rc(in)) return false;
  char value[130];
  int i = 1;
  // The bound on i comes first, so a config.rc that has gained DataDir lines since it was counted
  // cannot write past the array.
  while (i < count && in.read_line(line_buffer, LINE_BUFFER_SIZE)) {
    if (is_config_comment(line_buffer)) continue;
    if (config_value(value, line_buffer, msg(140), 128)) continue;
    if (config_value(value, line_buffer, msg(142), DATA_DIR_MAX) && value[0]) {
      directory_text(data_dirs[i], value, DATA_DIR_MAX);
      ++i;
    }
  }
  return true;
}

// Pointers into the array, such as a result of choose_data_dir, are invalid afterwards.
void release_data_dirs() {
  delete[] data_dirs;
  data_dirs = nullptr;
  data_dir_total = 0;
}


namespace {

// Compares addresses before texts, so that among duplicate directories the one in use is found.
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
  std::vector<const char*> words(static_cast<size_t>(data_dir_total));
  for (int i = 0; i < data_dir_total; ++i) words[size_t(i)] = data_dirs[i];
  int i = choose_item(words.data(), data_dir_total, position_of_current());
  new_line();
  return data_dirs[i];
}

}  // namespace velk
