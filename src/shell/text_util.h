// Shift_JIS-safe text operations shared by the whole program.
#pragma once

#include <cstddef>

namespace velk {

constexpr bool is_lead_byte(unsigned char c) {
  // 0x81-0x9F and 0xE0-0xFC with bit 5 flipped are the one range 0xA1-0xDC.
  return unsigned((c ^ 0x20) - 0xA1) < 0x3C;
}
// Shift_JIS second bytes; a lead byte followed by anything else is a lone
// byte, never joined with what follows.
inline bool is_trail_byte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
// A lead byte and the byte after it make one character.
inline bool is_pair(unsigned char lead, unsigned char trail) {
  return is_lead_byte(lead) && is_trail_byte(trail);
}
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Cleans and copies: leading blanks and tabs dropped, later tabs as blanks,
// CR, LF and Ctrl-Z dropped, lead bytes kept only with a valid second byte
// (a lone lead byte is dropped and what follows is taken on its own).
// target holds max + 1 bytes; returns the count stored.
int copy_trimmed(char* target, const char* source, int max);
void take_quoted(char* line);
// Text from a document made fit for a line of the user's files, in place:
// control bytes (CR, LF, ESC, DEL, ...) go, tabs become blanks, and a lead
// byte without its second byte goes too.
void drop_control_bytes(char* text);
// Position of the first occurrence of pattern in text, or -1.
int find_text(const char* text, const char* pattern, bool any_case);
// The same search kept to occurrences that end within the first tlen bytes
// (at most the text's length); plen is the pattern's length.
int find_text_within(const char* text, std::size_t tlen, const char* pattern, std::size_t plen,
                     bool any_case);
bool is_comment_line(char first);
void copy_attr_value(char* target, const char* source, int max);
// Index of word in a table ended by an empty word, any case, or -1.
int word_index(const char* word, const char* const* table);
// The first n bytes of a and b agree, letter case of single-byte characters ignored.
bool equal_nocase_n(const char* a, const char* b, std::size_t n);
bool starts_with_nocase(const char* text, const char* prefix);
bool equal_nocase(const char* a, const char* b);
// Leading decimal digits after leading blanks; no digits give 0.
long read_number(const char* text);
// Copies at most size - 1 bytes and terminates, never splitting a
// Shift_JIS character.
void copy_text(char* target, const char* source, int size);
// Appends source to target (of size bytes) within the same limit.
void append_text(char* target, const char* source, int size);
// The directory copied within max characters and given its trailing
// separator (out holds max + 1 bytes).
void directory_text(char* out, const char* value, int max);

}  // namespace velk
