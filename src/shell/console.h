// Console output: the one character routine and the text printers.
#pragma once

namespace velk {

// The current character routine, chosen by select_output.
extern void (*put_char)(unsigned char c);

// 0x49 PC/AT BIOS, 0x98 PC-98 console, anything else (and voice mode) DOS.
void select_output(int machine);
void new_line();
// Prints a NUL-terminated text; CR and LF inside are skipped; an empty text
// prints nothing, not even the new line.
void put_text(const char* text, bool newline);
void erase_chars(int n);
// Every byte through put_char, nothing skipped.
void put_raw(const char* text);

}  // namespace velk
