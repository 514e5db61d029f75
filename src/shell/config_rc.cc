// config.rc: the site's settings file, read into the settings record.
#include "shell/config_rc.h"

#include <cstring>

#include "platform/file.h"
#include "shell/config.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

// Reads config.rc into the global settings record. parse_config sets the defaults, then hands each
// line that is not a comment to apply_config_line, which tries the known keys through
// config_value. The key names come from the message table, so the messages must be loaded first. A
// setting the file does not mention keeps its default.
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

void apply_config_line(const char* line) {
  // Room for the longest value asked for below, 128 characters, and its terminator.
  char value[130];
  if (config_value(value, line, msg(122), 10)) {
    static const char* const codes[] = {"auto", "jis", "sjis", "euc", "utf8", ""};
    int i = word_index(value, codes);
    // An unknown word gives a negative index and is taken as 0, auto.
    settings.kanji_code = uint16_t(i < 0 ? 0 : i);
    return;
  }
  if (config_value(value, line, msg(123), 10)) {
    if (equal_nocase(value, "PCAT"))
      settings.machine = MACHINE_PCAT;
    else if (equal_nocase(value, "PC98"))
      settings.machine = MACHINE_PC98;
    else
      settings.machine = MACHINE_DOS;
    return;
  }
  char* const commands[] = {settings.viewer_cmd,
                            settings.editor_cmd,
                            settings.print_cmd,
                            settings.gif_viewer_cmd,
                            settings.jpeg_viewer_cmd};
  for (int k = 0; k < 5; ++k) {
    // An empty value leaves the command as it was.
    if (config_value(value, line, msg(130 + k), 80) && value[0]) {
      std::memset(commands[k], 0, COMMAND_SIZE);
      copy_text(commands[k], value, COMMAND_SIZE);
    }
  }
  // Key 135 names no field of the record: its lines are matched and ignored.
  config_value(value, line, msg(135), 80);
  if (config_value(value, line, msg(155), 4)) {
    // A value that does not start with a digit keeps the earlier number, by default 20.
    if (is_digit(value[0])) settings.screen_lines = uint16_t(read_number(value));
  } else if (config_value(value, line, msg(156), 4)) {
    if (is_digit(value[0])) settings.size_limit_kb = int16_t(read_number(value));
  }
  for (int k = 0; k < 10; ++k) {
    // The key's position is its flag bit: message 166 gives k = 6 and so 0x040, OPT_DELETE_LIST. A
    // value starting with neither y nor n leaves the bit unchanged.
    if (!config_value(value, line, msg(160 + k), 3)) continue;
    if (value[0] == 'y' || value[0] == 'Y')
      settings.flags |= uint16_t(1u << k);
    else if (value[0] == 'n' || value[0] == 'N')
      settings.flags &= uint16_t(~(1u << k));
    break;
  }
  if (config_value(value, line, msg(140), 128)) {
    // Cleared before the value is looked at, so an empty one resets the directory.
    std::memset(settings.local_dir, 0, sizeof settings.local_dir);
    if (value[0]) directory_text(settings.local_dir, value, 128);
    return;
  }
  // The directories are only counted here; their text is not kept.
  if (config_value(value, line, msg(142), 128) && value[0]) ++settings.data_dir_count;
}

}  // namespace

bool is_config_comment(const char* line) {
  return line[0] == '\0' || line[0] == '\n' || line[0] == ';' || line[0] == '#';
}

bool open_config_rc(file& in) {
  char path[PATH_SIZE];
  rc_path(path, "config.rc");
  if (in.open(path, "rt")) return true;
  file_error(FE_OPEN, path);
  return false;
}

bool parse_config() {
  // Set before the file is opened, so the record holds the defaults even when false is returned.
  default_settings(settings);
  file in;
  if (!open_config_rc(in)) return false;
  // The first data directory comes from home_dir and needs no line of its own; two lines in the
  // file therefore give 3.
  settings.data_dir_count = 1;
  while (in.read_line(line_buffer, LINE_BUFFER_SIZE))
    if (!is_config_comment(line_buffer)) apply_config_line(line_buffer);
  return true;
}

}  // namespace velk
