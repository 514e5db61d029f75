// Tag handlers of the HTML converter and the attribute reader shared with
// the link scanners.
#pragma once

#include <cstddef>
#include <cstdint>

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
bool tag_is_inert(int tag, bool end);

// Value of the attribute name in tag text (without "<" and ">"): 1 and the
// value (at most max bytes; result holds max + 1) when present with a
// non-empty value, else 0 and the empty text.
int tag_attribute(char* result, const char* text, const char* name, int max);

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
