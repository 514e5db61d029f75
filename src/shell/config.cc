// The settings record, its 590-byte coding and the program-wide state set at start-up.
#include "shell/config.h"

#include <cstring>

#include "shell/coding.h"

namespace velk {

// Holds the program-wide state and converts the settings record to and from its fixed
// little-endian bytes. Encoding and decoding share one set of offsets, so the stored layout does
// not depend on how the struct is padded in memory. A field that is moved or resized must change
// in the offsets and in both functions together.
settings_record settings;
char home_dir[DIR_TEXT_SIZE];
char temp_dir[DIR_TEXT_SIZE];
char (*data_dirs)[DATA_DIR_SIZE] = nullptr;
int data_dir_total = 0;
const char* current_data_dir = "";
bool voice_mode = false;

namespace {

// Field offsets of the 590-byte record.
inline constexpr int OFF_VERSION = 0, OFF_KANJI = 2, OFF_MACHINE = 4, OFF_DIRS = 6, OFF_RES8 = 8,
                     OFF_LINES = 10, OFF_LIMIT = 12, OFF_RES14 = 14, OFF_FLAGS = 20,
                     OFF_VIEWER = 22, OFF_EDITOR = 103, OFF_PRINT = 184, OFF_GIF = 265,
                     OFF_JPEG = 346, OFF_LOCAL = 427, OFF_RES556 = 556;
// Ties the last field to the record size: 556 + 34 = 590. Changing one without the other stops the
// build.
static_assert(OFF_RES556 + 34 == SETTINGS_SIZE);

}  // namespace

void encode_settings(const settings_record& s, uint8_t* out) {
  std::memset(out, 0, SETTINGS_SIZE);
  put_u16le(out + OFF_VERSION, s.version);
  put_u16le(out + OFF_KANJI, s.kanji_code);
  put_u16le(out + OFF_MACHINE, s.machine);
  put_u16le(out + OFF_DIRS, s.data_dir_count);
  // Reserved bytes are carried through as they are, so decoding and encoding again does not lose
  // them.
  std::memcpy(out + OFF_RES8, s.reserved8, 2);
  put_u16le(out + OFF_LINES, s.screen_lines);
  // The cast keeps the bits of a negative limit: -1 is stored as FF FF, and get_s16le reads it
  // back as -1.
  put_u16le(out + OFF_LIMIT, uint16_t(s.size_limit_kb));
  std::memcpy(out + OFF_RES14, s.reserved14, 6);
  put_u16le(out + OFF_FLAGS, s.flags);
  put_text_field(out + OFF_VIEWER, s.viewer_cmd, COMMAND_SIZE);
  put_text_field(out + OFF_EDITOR, s.editor_cmd, COMMAND_SIZE);
  put_text_field(out + OFF_PRINT, s.print_cmd, COMMAND_SIZE);
  put_text_field(out + OFF_GIF, s.gif_viewer_cmd, COMMAND_SIZE);
  put_text_field(out + OFF_JPEG, s.jpeg_viewer_cmd, COMMAND_SIZE);
  put_text_field(out + OFF_LOCAL, s.local_dir, 129);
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
  // A stored text that fills all 81 bytes loses its last one to the terminator, so the commands
  // are proper strings afterwards.
  get_text_field(in + OFF_VIEWER, s.viewer_cmd, COMMAND_SIZE);
  get_text_field(in + OFF_EDITOR, s.editor_cmd, COMMAND_SIZE);
  get_text_field(in + OFF_PRINT, s.print_cmd, COMMAND_SIZE);
  get_text_field(in + OFF_GIF, s.gif_viewer_cmd, COMMAND_SIZE);
  get_text_field(in + OFF_JPEG, s.jpeg_viewer_cmd, COMMAND_SIZE);
  get_text_field(in + OFF_LOCAL, s.local_dir, 129);
  std::memcpy(s.reserved556, in + OFF_RES556, 34);
}

void default_settings(settings_record& s) {
  // Clears the commands, the local directory and the reserved bytes, which are not set below.
  s = settings_record{};
  s.version = SETTINGS_VERSION;
  s.kanji_code = 0;
  s.machine = MACHINE_DOS;
  s.data_dir_count = 0;
  s.screen_lines = 20;
  s.size_limit_kb = 50;
  // Bits 0 to 2 and 6 to 9 are on; OPT_SHOW_URL, OPT_HTML_TO_TEXT and OPT_ASK_DELETE are off.
  s.flags = 0x03C7;
}

}  // namespace velk
