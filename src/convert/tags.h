// Tag handlers of the HTML converter and the attribute reader shared with
// the link scanners.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "convert/html_to_text_layout.h"
#include "shell/text_util.h"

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
  // One bit for each number from -1 on.
  constexpr auto bits = [](std::initializer_list<int> tags) {
    uint64_t m = 0;
    for (int t : tags) m |= uint64_t(1) << (t + 1);
    return m;
  };
  constexpr uint64_t START = bits({-1, TAG_BASE, TAG_TH, TAG_TD});
  constexpr uint64_t END = bits({-1,
                                 TAG_HEAD,
                                 TAG_BASE,
                                 TAG_LH,
                                 TAG_LI,
                                 TAG_DT,
                                 TAG_DD,
                                 TAG_IMG,
                                 TAG_BR,
                                 TAG_HR,
                                 TAG_MAP,
                                 TAG_AREA});
  return unsigned(tag + 1) < 64 && (((end ? END : START) >> (tag + 1)) & 1);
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
  // A name of at most eight letters: those letters in lower case, the
  // first byte lowest, and the bits of its bytes; else both 0.
  uint64_t letters = 0, bytes = 0;
  constexpr explicit attribute_name(const char* name) : text(name) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    bool all_letters = true;
    for (; name[length]; ++length) {
      has_equals = has_equals || name[length] == '=';
      all_letters = all_letters && letter(name[length]);
      if (length < 8) {
        letters |= uint64_t(static_cast<unsigned char>(name[length] | 0x20)) << (8 * length);
        bytes |= uint64_t(0xFF) << (8 * length);
      }
    }
    if (length >= 2 && letter(name[0]) && letter(name[1])) {
      first = static_cast<unsigned char>(name[0] | 0x20);
      second = static_cast<unsigned char>(name[1] | 0x20);
    }
    if (!all_letters || length > 8) letters = bytes = 0;
  }
  // Whether the bytes at t, of which eight may be read when letters is
  // not 0, are the name in any case, as equal_nocase_n says.
  bool starts(const char* t, bool eight_readable) const {
    if (letters && eight_readable && std::endian::native == std::endian::little) {
      // A byte of a letter folds to it only from that letter in either case.
      uint64_t x;
      std::memcpy(&x, t, 8);
      return ((x | 0x2020202020202020ull) & bytes) == letters;
    }
    return equal_nocase_n(t, text, length);
  }
};

// The first position from from, before the end of the text at t, at which
// the letters a and b (lower case) stand side by side in either case; -1
// without one. The bytes t[0, readable) may be read, readable beyond the
// end; from lies within the text or at its end. Inline, since every look
// for an attribute starts with it.
inline int find_letter_pair(const unsigned char* t, int from, int readable, unsigned char a,
                            unsigned char b, [[maybe_unused]] scan_path path) {
  int p = from;
#ifdef __SSE2__
  // Sixteen positions at a time, each byte and the one after it folded and
  // compared. A NUL is no letter: the first pair or end decides.
  if (path >= PATH_VECTOR) {
    const __m128i fold = _mm_set1_epi8(0x20), first = _mm_set1_epi8(char(a)),
                  second = _mm_set1_epi8(char(b));
    for (; p + 17 <= readable; p += 16) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p));
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p + 1));
      unsigned pairs = unsigned(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(x, fold), first),
                                          _mm_cmpeq_epi8(_mm_or_si128(y, fold), second))));
      unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())));
      if (unsigned m = pairs | ends) {
        int k = std::countr_zero(m);
        return (pairs >> k) & 1 ? p + k : -1;
      }
    }
  }
#endif
  for (; t[p]; ++p)
    if ((t[p] | 0x20) == a && (t[p + 1] | 0x20) == b) return p;
  return -1;
}

// One tag text whose attributes are read one after another.
class attribute_text {
 public:
  explicit attribute_text(const char* text) : text_(text) {}
  // The text with the bytes up to text[readable) free to read, readable
  // beyond its end.
  attribute_text(const char* text, int readable) : text_(text), readable_(readable) {}
  // tag_attribute(result, text, name.text, max).
  int value(char* result, const attribute_name& name, int max) {
    result[0] = '\0';
    const char* v = value_at(name);
    if (!v) return 0;
    copy_attr_value(result, v, max);
    return result[0] != '\0';
  }
  // Where the value of name starts for copy_attr_value (just after the
  // '='), or nullptr when tag_attribute finds none. Inline up to the first
  // place the name may start, so a name known when compiled is compared
  // as a constant.
  const char* value_at(const attribute_name& name, scan_path path = fast_path()) {
    int at = first_pair(name, path);
    return at < 0 ? nullptr : value_from(at, name, path);
  }
  // Where the name first occurs, as find_text(text, name.text, true) says.
  int name_at(const attribute_name& name, scan_path path = fast_path()) {
    int at = first_pair(name, path);
    return at < 0 ? -1 : name_from(at, name, path);
  }

 private:
  // The first place the name may start by its first two letters, or 0
  // without them; -1 where it cannot occur.
  int first_pair(const attribute_name& name, scan_path path) {
    if (!name.first) return 0;
    return find_letter_pair(reinterpret_cast<const unsigned char*>(text_),
                            0,
                            readable(),
                            name.first,
                            name.second,
                            path);
  }
  // value_at and name_at from that place.
  const char* value_from(int at, const attribute_name& name, scan_path path);
  const char* value_by_steps(int at, const attribute_name& name, scan_path path);
  int name_from(int at, const attribute_name& name, scan_path path);
  int readable() {
    if (readable_ == 0) readable_ = int(std::strlen(text_)) + 1;
    return readable_;
  }
  const char* text_;
  int readable_ = 0;  // 0 until the text's length is known
};

// The handlers: text is the tag text without "<", ">" and, for end tags,
// "/"; it is cleared. A start tag's text starts TAG_TEXT_SIZE bytes, all of
// which the attribute reader may read. They change the working records and the level's mode,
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
