// Tag handlers of the HTML converter and the attribute reader shared with
// the link scanners.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/html_to_text_layout.h"

namespace velk {

inline constexpr int TAG_TEXT_SIZE = 1025;
inline constexpr int TAG_TEXT_LIMIT = 512;  // a tag ends here even without ">"
inline constexpr int TAG_NAME_MAX = 128;
inline constexpr int ATTR_VALUE_MAX = 128;
inline constexpr size_t TAG_LONGEST_NAME = 10;  // "blockquote"

// Tag numbers: positions in the tag table.
inline constexpr int TAG_HTML = 0;
inline constexpr int TAG_HEAD = 1;
inline constexpr int TAG_BODY = 2;
inline constexpr int TAG_BASE = 3;
inline constexpr int TAG_TITLE = 4;
inline constexpr int TAG_PRE = 5;
inline constexpr int TAG_XMP = 6;
inline constexpr int TAG_LISTING = 7;
inline constexpr int TAG_BLOCKQUOTE = 8;
inline constexpr int TAG_A = 9;
inline constexpr int TAG_OL = 10;
inline constexpr int TAG_UL = 11;
inline constexpr int TAG_DL = 12;
inline constexpr int TAG_MENU = 13;
inline constexpr int TAG_DIR = 14;
inline constexpr int TAG_LH = 15;
inline constexpr int TAG_LI = 16;
inline constexpr int TAG_DT = 17;
inline constexpr int TAG_DD = 18;
inline constexpr int TAG_H1 = 19;
inline constexpr int TAG_H6 = 24;
inline constexpr int TAG_TABLE = 25;
inline constexpr int TAG_TR = 26;
inline constexpr int TAG_TH = 27;
inline constexpr int TAG_TD = 28;
inline constexpr int TAG_IMG = 29;
inline constexpr int TAG_P = 30;
inline constexpr int TAG_BR = 31;
inline constexpr int TAG_HR = 32;
inline constexpr int TAG_CENTER = 33;
inline constexpr int TAG_MARQUEE = 34;
inline constexpr int TAG_ADDRESS = 35;
inline constexpr int TAG_DIV = 36;
inline constexpr int TAG_MAP = 37;
inline constexpr int TAG_AREA = 38;

// The 39 names, ended by an empty one (for word_index).
extern const char* const TAG_NAMES[];

// Number of the tag whose name opens text, or -1.
int tag_number(const char* text);
// Number of the tag whose name of n bytes, in lower case, is packed into
// two words with the first byte lowest and 0 after the last; or -1.
int tag_number_packed(uint64_t head, uint64_t tail, size_t n);
// Whether the handler of a start tag (end false) or an end tag with this
// number changes nothing at all, and its number neither ends nor opens a level.
// Asked of nearly every tag, so kept inline.
inline bool tag_is_inert(int tag, bool end) {
  if (!end) return tag < 0 || tag == TAG_BASE || tag == TAG_TH || tag == TAG_TD;
  switch (tag) {
    case -1:
    case TAG_HEAD:
    case TAG_BASE:
    case TAG_LH:
    case TAG_LI:
    case TAG_DT:
    case TAG_DD:
    case TAG_IMG:
    case TAG_BR:
    case TAG_HR:
    case TAG_MAP:
    case TAG_AREA:
      return true;
    default:
      return false;
  }
}

// Value of the attribute name in tag text (without "<" and ">"): 1 and the
// value (at most max bytes; result holds max + 1) when present with a
// non-empty value, else 0 and the empty text.
int tag_attribute(char* result, const char* text, const char* name, int max);

// An attribute's name and what each look for it needs to know of it.
struct attribute_name {
  const char* text;
  std::size_t length = 0;
  bool has_equals = false;  // one of its bytes is '='
  // Its first two bytes in lower case when both are letters, else 0.
  unsigned char first = 0, second = 0;
  constexpr explicit attribute_name(const char* name) : text(name) {
    for (; name[length]; ++length) has_equals = has_equals || name[length] == '=';
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (length >= 2 && letter(name[0]) && letter(name[1])) {
      first = static_cast<unsigned char>(name[0] | 0x20);
      second = static_cast<unsigned char>(name[1] | 0x20);
    }
  }
};

// One tag text whose attributes are read one after another: what every
// look needs from the text is found by the first.
class attribute_text {
 public:
  explicit attribute_text(const char* text) : text_(text) {}
  // tag_attribute(result, text, name.text, max).
  int value(char* result, const attribute_name& name, int max);
  // Where the value of name starts for copy_attr_value (just after the
  // '='), or nullptr when tag_attribute finds none.
  const char* value_at(const attribute_name& name);

 private:
  static constexpr std::ptrdiff_t NOT_LOOKED = -2, NONE = -1;
  const char* text_;
  std::ptrdiff_t last_equals_ = NOT_LOOKED;  // where the last '=' is
};

// Whether the letters a and b (lower case) can stand side by side, in
// either case, within the first n bytes of t (t[n] readable): false proves
// they do not. Inline, since every look for an attribute asks it.
inline bool may_hold_letters(const unsigned char* t, std::size_t n, unsigned char a,
                             unsigned char b) {
  // A word of the bytes at eight positions and one of the bytes after
  // them, folded and compared with the letters: a zero byte marks a pair.
  // The last word ends at the last position, over some positions again.
  if (std::endian::native == std::endian::little && n >= 8) {
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const uint64_t fold = ones * 0x20, first = ones * a, second = ones * b;
    auto pairs_at = [&](std::size_t i) {
      uint64_t x, y;
      std::memcpy(&x, t + i, 8);
      std::memcpy(&y, t + i + 1, 8);
      return ((x | fold) ^ first) | ((y | fold) ^ second);
    };
    auto any_zero = [&](uint64_t z) { return ((z - ones) & ~z & highs) != 0; };
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (any_zero(pairs_at(i))) return true;
    // Position n - 1 has no byte after it within n: its byte is set aside.
    return any_zero(pairs_at(n - 8) | 0xFF00000000000000ull);
  }
  for (std::size_t i = 0; i + 1 < n; ++i)
    if ((t[i] | 0x20) == a && (t[i + 1] | 0x20) == b) return true;
  return false;
}

// The handlers: text is the tag text without "<", ">" and, for end tags,
// "/"; it is cleared. They change the working records and the level's mode,
// append to the pending line and write to out. Result: the tag number or -1.
// known, when not TAG_NOT_KNOWN, is the tag_number of text, found already.
inline constexpr int TAG_NOT_KNOWN = -2;
int start_tag(char* text, pending_line& line, text_output& out, text_format& format,
              list_state& list, uint16_t& mode, int known = TAG_NOT_KNOWN);
int end_tag(char* text, pending_line& line, text_output& out, text_format& format, list_state& list,
            uint16_t& mode, int known = TAG_NOT_KNOWN);

// The alignment that the end tag of center puts back; 0 at program start.
extern int16_t saved_alignment;

}  // namespace velk
