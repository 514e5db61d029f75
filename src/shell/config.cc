// The settings record, config.rc, the dorv.ini cache, the data directories
// and the start-up sequence.
#include "shell/config.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/file.h"
#include "platform/path.h"
#include "retrieval/bookmarks.h"
#include "shell/coding.h"
#include "shell/console.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/text_util.h"
#include "shell/whole_file.h"

namespace velk {

settings_record settings;
char home_dir[DIR_TEXT_SIZE];
char temp_dir[DIR_TEXT_SIZE];
char (*data_dirs)[DATA_DIR_SIZE] = nullptr;
int data_dir_total = 0;
const char* current_data_dir = "";
bool voice_mode = false;

namespace {

// Field offsets of the 590-byte record.
inline constexpr int OFF_VERSION = 0, OFF_KANJI = 2, OFF_MACHINE = 4, OFF_DIRS = 6,
                     OFF_RES8 = 8, OFF_LINES = 10, OFF_LIMIT = 12, OFF_RES14 = 14,
                     OFF_FLAGS = 20, OFF_VIEWER = 22, OFF_EDITOR = 103, OFF_PRINT = 184,
                     OFF_GIF = 265, OFF_JPEG = 346, OFF_LOCAL = 427, OFF_RES556 = 556;
static_assert(OFF_RES556 + 34 == SETTINGS_SIZE);

void put_field(uint8_t* out, const char* text, int size) {
  std::memset(out, 0, size_t(size));
  std::memcpy(out, text, strnlen(text, size_t(size - 1)));
}

void get_field(char* text, const uint8_t* in, int size) {
  std::memcpy(text, in, size_t(size));
  text[size - 1] = '\0';
}

}  // namespace

void encode_settings(const settings_record& s, uint8_t* out) {
  std::memset(out, 0, SETTINGS_SIZE);
  put_u16le(out + OFF_VERSION, s.version);
  put_u16le(out + OFF_KANJI, s.kanji_code);
  put_u16le(out + OFF_MACHINE, s.machine);
  put_u16le(out + OFF_DIRS, s.data_dir_count);
  std::memcpy(out + OFF_RES8, s.reserved8, 2);
  put_u16le(out + OFF_LINES, s.screen_lines);
  put_u16le(out + OFF_LIMIT, uint16_t(s.size_limit_kb));
  std::memcpy(out + OFF_RES14, s.reserved14, 6);
  put_u16le(out + OFF_FLAGS, s.flags);
  put_field(out + OFF_VIEWER, s.viewer_cmd, COMMAND_SIZE);
  put_field(out + OFF_EDITOR, s.editor_cmd, COMMAND_SIZE);
  put_field(out + OFF_PRINT, s.print_cmd, COMMAND_SIZE);
  put_field(out + OFF_GIF, s.gif_viewer_cmd, COMMAND_SIZE);
  put_field(out + OFF_JPEG, s.jpeg_viewer_cmd, COMMAND_SIZE);
  put_field(out + OFF_LOCAL, s.local_dir, 129);
  std::memcpy(out + OFF_RES556, s.reserved556, 34);
}

void decode_settings(const uint8_t* in, settings_record& s) {
  s.version = get_u16le(in + OFF_VERSION);
  s.kanji_code = get_u16le(in + OFF_KANJI);
  s.machine = get_u16le(in + OFF_MACHINE);
  s.data_dir_count = get_u16le(in + OFF_DIRS);
  std::memcpy(s.reserved8, in + OFF_RES8, 2);
  s.screen_lines = get_u16le(in + OFF_LINES);
  s.size_limit_kb = get_s16le(in + OFF_LIMIT);
  std::memcpy(s.reserved14, in + OFF_RES14, 6);
  s.flags = get_u16le(in + OFF_FLAGS);
  get_field(s.viewer_cmd, in + OFF_VIEWER, COMMAND_SIZE);
  get_field(s.editor_cmd, in + OFF_EDITOR, COMMAND_SIZE);
  get_field(s.print_cmd, in + OFF_PRINT, COMMAND_SIZE);
  get_field(s.gif_viewer_cmd, in + OFF_GIF, COMMAND_SIZE);
  get_field(s.jpeg_viewer_cmd, in + OFF_JPEG, COMMAND_SIZE);
  get_field(s.local_dir, in + OFF_LOCAL, 129);
  std::memcpy(s.reserved556, in + OFF_RES556, 34);
}

void default_settings(settings_record& s) {
  s = settings_record{};
  s.version = SETTINGS_VERSION;
  s.kanji_code = 0;
  s.machine = MACHINE_DOS;
  s.data_dir_count = 0;
  s.screen_lines = 20;
  s.size_limit_kb = 50;
  s.flags = 0x03C7;
}

bool config_value(char* out, const char* line, const char* key, int max) {
  if (!*key || !starts_with_nocase(line, key)) return false;
  const char* eq = std::strchr(line, '=');
  if (!eq) {
    out[0] = '\0';
    return false;
  }
  copy_trimmed(out, eq + 1, max);
  return true;
}

namespace {

// The directory cleaned and given its trailing separator, within max.
void directory_text(char* out, const char* value, int max) {
  copy_text(out, value, max + 1);
  size_t n = std::strlen(out);
  if (n && out[n - 1] != DIR_SEP) {
    if (int(n) >= max) out[max - 1] = '\0', n = size_t(max - 1);
    out[n] = DIR_SEP;
    out[n + 1] = '\0';
  }
}

void apply_config_line(const char* line) {
  char value[130];
  if (config_value(value, line, msg(122), 10)) {
    static const char* const codes[] = {"auto", "jis", "sjis", "euc", ""};
    int i = word_index(value, codes);
    settings.kanji_code = uint16_t(i < 0 ? 0 : i);
    return;
  }
  if (config_value(value, line, msg(123), 10)) {
    if (equal_nocase(value, "PCAT")) settings.machine = MACHINE_PCAT;
    else if (equal_nocase(value, "PC98")) settings.machine = MACHINE_PC98;
    else settings.machine = MACHINE_DOS;
    return;
  }
  char* const commands[] = {settings.viewer_cmd, settings.editor_cmd, settings.print_cmd,
                            settings.gif_viewer_cmd, settings.jpeg_viewer_cmd};
  for (int k = 0; k < 5; ++k) {
    if (config_value(value, line, msg(130 + k), 80) && value[0]) {
      std::memset(commands[k], 0, COMMAND_SIZE);
      copy_text(commands[k], value, COMMAND_SIZE);
    }
  }
  // Key 135 names no field of the record: its lines are matched and ignored.
  config_value(value, line, msg(135), 80);
  if (config_value(value, line, msg(155), 4)) {
    if (is_digit(value[0])) settings.screen_lines = uint16_t(read_number(value));
  } else if (config_value(value, line, msg(156), 4)) {
    if (is_digit(value[0])) settings.size_limit_kb = int16_t(read_number(value));
  }
  for (int k = 0; k < 10; ++k) {
    if (!config_value(value, line, msg(160 + k), 3)) continue;
    if (value[0] == 'y' || value[0] == 'Y') settings.flags |= uint16_t(1u << k);
    else if (value[0] == 'n' || value[0] == 'N') settings.flags &= uint16_t(~(1u << k));
    break;
  }
  if (config_value(value, line, msg(140), 128)) {
    std::memset(settings.local_dir, 0, sizeof settings.local_dir);
    if (value[0]) directory_text(settings.local_dir, value, 128);
    return;
  }
  if (config_value(value, line, msg(142), 128) && value[0]) ++settings.data_dir_count;
}

bool is_config_comment(const char* line) {
  return line[0] == '\0' || line[0] == '\n' || line[0] == ';' || line[0] == '#';
}

}  // namespace

bool parse_config() {
  default_settings(settings);
  char path[PATH_SIZE];
  rc_path(path, "config.rc");
  file in;
  if (!in.open(path, "rt")) {
    file_error(FE_OPEN, path);
    return false;
  }
  settings.data_dir_count = 1;
  while (in.read_line(line_buffer, LINE_BUFFER_SIZE))
    if (!is_config_comment(line_buffer)) apply_config_line(line_buffer);
  return true;
}

bool load_cache() {
  char path[PATH_SIZE];
  rc_path(path, "dorv.ini");
  file in;
  if (!in.open(path, "rb")) return false;
  uint8_t bytes[CACHE_SIZE];
  size_t n = in.read(bytes, sizeof bytes);
  // A short cache would leave settings and messages zero: never use it.
  if (n < size_t(CACHE_SIZE)) return true;
  decode_settings(bytes, settings);
  for (int i = 0; i < MESSAGE_COUNT; ++i) message_table[i] = get_u16le(bytes + SETTINGS_SIZE + 2 * i);
  std::memcpy(message_area, bytes + SETTINGS_SIZE + 2 * MESSAGE_COUNT, MESSAGE_AREA_SIZE);
  return true;
}

bool save_cache() {
  char path[PATH_SIZE];
  rc_path(path, "dorv.ini");
  // Written beside the old cache and renamed over it: a cut-off cache
  // would otherwise pass for a current one at the next start.
  whole_file_writer cache;
  if (!cache.begin(path)) return false;
  if (!check_disk_space(path, CACHE_SIZE)) return false;
  uint8_t bytes[CACHE_SIZE];
  encode_settings(settings, bytes);
  for (int i = 0; i < MESSAGE_COUNT; ++i) put_u16le(bytes + SETTINGS_SIZE + 2 * i, message_table[i]);
  std::memcpy(bytes + SETTINGS_SIZE + 2 * MESSAGE_COUNT, message_area, MESSAGE_AREA_SIZE);
  if (cache.out().write(bytes, sizeof bytes) != sizeof bytes) {
    file_error(FE_WRITE, path);
    return false;
  }
  return cache.commit();
}

bool read_environment() {
  home_dir[0] = '\0';
  const char* dorv = std::getenv("DORV");
  if (dorv && *dorv) {
    char clean[DIR_TEXT_SIZE];
    copy_trimmed(clean, dorv, 128);
    directory_text(home_dir, clean, DIR_TEXT_SIZE - 1);
  }
  // A DORV of blanks only counts as unset.
  if (!home_dir[0]) {
    new_line();
    put_text(" Set the DORV directory path [DORV=] .", true);
    new_line();
    return false;
  }
  const char* tmp = std::getenv("TMP");
  copy_text(temp_dir, home_dir, DIR_TEXT_SIZE);
  if (tmp) {
    char clean[DIR_TEXT_SIZE];
    copy_trimmed(clean, tmp, 128);
    if (clean[0]) directory_text(temp_dir, clean, DIR_TEXT_SIZE - 1);
  }
  return true;
}

bool build_data_dirs() {
  release_data_dirs();
  int count = settings.data_dir_count < 1 ? 1 : settings.data_dir_count;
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
  char path[PATH_SIZE];
  rc_path(path, "config.rc");
  file in;
  if (!in.open(path, "rt")) {
    file_error(FE_OPEN, path);
    return false;
  }
  char value[130];
  int i = 1;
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

void release_data_dirs() {
  delete[] data_dirs;
  data_dirs = nullptr;
  data_dir_total = 0;
}

bool start_up() {
  if (!read_environment()) return false;
  settings = settings_record{};
  std::memset(message_table, 0, sizeof message_table);
  std::memset(message_area, 0, sizeof message_area);
  bool opened = load_cache();
  bool rebuilt = false, changed = false;
  if (settings.version != SETTINGS_VERSION) {
    if (!load_messages() || !parse_config()) return false;
    rebuilt = true;
  } else {
    if (is_newer("string.rc", "dorv.ini")) {
      if (!load_messages()) return false;
      changed = true;
    }
    if (is_newer("config.rc", "dorv.ini")) {
      if (!parse_config()) return false;
      changed = true;
    }
  }
  if (rebuilt || changed) {
    if (!save_cache()) {
      put_msg_format(36, true, {"dorv.ini"});
      return false;
    }
    if (rebuilt) {
      char path[PATH_SIZE];
      rc_path(path, "dorv.ini");
      new_line();
      put_text(path, false);
      put_text(opened ? " updated" : " created", true);
    }
  }
  if (is_newer("bookmark.rc", "bookmark.db") && !bookmark_compile()) return false;
  if (!build_data_dirs()) return false;
  current_data_dir = data_dirs[0];
  voice_mode = equal_nocase(msg(100), "Voice");
  return true;
}

}  // namespace velk
