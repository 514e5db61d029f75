// Key input: the readers that give every menu its feel.
#pragma once

#include <cstdint>

namespace velk {

// The Escape key as the single-key readers return it.
inline constexpr int KEY_ESC = 0x1B;

// Keys come back from read_line and read_list_command as KEY_BASE plus the
// character, clear of lengths and entry numbers, which stay below it.
inline constexpr int KEY_BASE = 10000;
inline constexpr int KEY_ESCAPE = KEY_BASE + KEY_ESC;
inline constexpr int KEY_HELP = KEY_BASE + '?';

inline constexpr int LINE_MASK = 1;
inline constexpr int LINE_PREFILL = 2;
inline constexpr int LINE_KANJI = 4;
inline constexpr int LINE_HELP = 8;

// The list-view commands as read_list_command gives them; a caller's own
// command letter c comes back as KEY_BASE + c.
inline constexpr int LIST_ENTER = KEY_BASE;  // Enter or '/' on an empty entry
inline constexpr int LIST_TAB = KEY_BASE + '\t';
inline constexpr int LIST_NEXT = KEY_BASE + ' ';  // space or '+'
inline constexpr int LIST_ALL = KEY_BASE + '*';
inline constexpr int LIST_FIRST = KEY_BASE + '<';  // '<' or ','
inline constexpr int LIST_LAST = KEY_BASE + '>';   // '>' or '.'
inline constexpr int LIST_COLUMN = KEY_BASE + '\\';
inline constexpr int LIST_PREVIOUS = KEY_BASE + 'b';  // 'b', 'B' or a leading '-'

struct ListCommand {
  int16_t first = 0;
  int16_t last = 0;
  int16_t by_enter = 0;
};

// Waits for one key and reads it without echo.
int wait_key();
// Reads and drops a key when one is already waiting.
void drop_waiting_key();

// Set while nobody can answer (the unattended run without a terminal):
// ask_yes_no then answers no and read_line Esc, the answers that change
// nothing, without reading a key.
void set_nobody_answers(bool on);

int get_key_command(const char* keys);
bool ask_yes_no();
int list_prompt(const char* keys);
// buffer holds max + 1 bytes. Returns the length, KEY_ESCAPE or KEY_HELP.
int read_line(char* buffer, int max, int mode);
ListCommand read_list_command(const char* keys);
int choose_item(const char* const* words, int count, int start);

}  // namespace velk
