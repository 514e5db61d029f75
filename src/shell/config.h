// The settings record, its 590-byte coding and the program-wide state set at start-up.
#pragma once

#include <cstdint>

namespace velk {

inline constexpr int SETTINGS_SIZE = 590;
inline constexpr uint16_t SETTINGS_VERSION = 1000;

inline constexpr uint16_t OPT_CONFIRM_KEY = 0x001;
inline constexpr uint16_t OPT_PROGRESS = 0x002;
inline constexpr uint16_t OPT_ANY_CASE = 0x004;
inline constexpr uint16_t OPT_SHOW_URL = 0x008;
inline constexpr uint16_t OPT_HTML_TO_TEXT = 0x010;
inline constexpr uint16_t OPT_ASK_DELETE = 0x020;
inline constexpr uint16_t OPT_DELETE_LIST = 0x040;
inline constexpr uint16_t OPT_LINK_BRACKET = 0x080;
inline constexpr uint16_t OPT_SHOW_IMAGES = 0x100;
inline constexpr uint16_t OPT_LEVEL_BULLETS = 0x200;

inline constexpr uint16_t MACHINE_DOS = 0x44;
inline constexpr uint16_t MACHINE_PCAT = 0x49;
inline constexpr uint16_t MACHINE_PC98 = 0x98;

inline constexpr int COMMAND_SIZE = 81;    // command templates, 80 characters
inline constexpr int DIR_TEXT_SIZE = 130;  // home_dir, temp_dir, local_dir
// A further data directory from config.rc holds at most 80 characters; the
// first, home_dir + "netdata/", can be as long as any path.
inline constexpr int DATA_DIR_MAX = 80;
inline constexpr int DATA_DIR_SIZE = 130;  // one data_dirs entry

struct settings_record {
  uint16_t version = 0;
  uint16_t kanji_code = 0;  // 0 auto, 1 jis, 2 sjis, 3 euc, 4 utf8
  uint16_t machine = 0;
  uint16_t data_dir_count = 0;
  uint8_t reserved8[2] = {};
  uint16_t screen_lines = 0;
  int16_t size_limit_kb = 0;
  uint8_t reserved14[6] = {};
  uint16_t flags = 0;
  char viewer_cmd[COMMAND_SIZE] = {};
  char editor_cmd[COMMAND_SIZE] = {};
  char print_cmd[COMMAND_SIZE] = {};
  char gif_viewer_cmd[COMMAND_SIZE] = {};
  char jpeg_viewer_cmd[COMMAND_SIZE] = {};
  char local_dir[129] = {};
  uint8_t reserved556[34] = {};
};

void encode_settings(const settings_record& s, uint8_t* out);  // 590 bytes
void decode_settings(const uint8_t* in, settings_record& s);
void default_settings(settings_record& s);

// Program-wide state set during start-up.
extern settings_record settings;
extern char home_dir[DIR_TEXT_SIZE];  // ends with DIR_SEP
extern char temp_dir[DIR_TEXT_SIZE];  // ends with DIR_SEP
extern char (*data_dirs)[DATA_DIR_SIZE];
extern int data_dir_total;            // entries of data_dirs, fixed for the run
extern const char* current_data_dir;  // one entry of data_dirs
extern bool voice_mode;

}  // namespace velk
