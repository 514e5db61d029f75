// What each recognised tag does to the converted text.
#include "convert/tags.h"

#include <bit>
#include <cstring>

#include "shell/config.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

constexpr const char* const TAG_NAMES[] = {
    "html", "head", "body", "base",   "title",   "pre",     "xmp", "listing", "blockquote", "a",
    "ol",   "ul",   "dl",   "menu",   "dir",     "lh",      "li",  "dt",      "dd",         "h1",
    "h2",   "h3",   "h4",   "h5",     "h6",      "table",   "tr",  "th",      "td",         "img",
    "p",    "br",   "hr",   "center", "marquee", "address", "div", "map",     "area",       "",
};

int16_t saved_alignment = ALIGN_NOLF;

namespace {

const char* const ALIGN_WORDS[] = {"nolf", "left", "center", "right", ""};


// A leading decimal integer: an optional sign and digits; anything else 0.
// Saturates instead of overflowing.
long leading_number(const char* text) {
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long v = 0;
  while (is_digit(*text)) {
    if (v < 100000000L) v = v * 10 + (*text - '0');
    ++text;
  }
  return negative ? -v : v;
}

int16_t clamp16(long v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return int16_t(v);
}

int16_t number_style(char first) {
  switch (first) {
    case 'A':
      return NUM_UPPER_ALPHA;
    case 'a':
      return NUM_LOWER_ALPHA;
    case 'I':
      return NUM_UPPER_ROMAN;
    case 'i':
      return NUM_LOWER_ROMAN;
    default:
      return NUM_DECIMAL;
  }
}

constexpr attribute_name ALIGN("align"), ALT("alt"), HREF("href"), NAME("name"), START("start"),
    TYPE("type"), VALUE("value"), WIDTH("width");

int attribute(attribute_text& attrs, char* value, const attribute_name& name) {
  return attrs.value(value, name, ATTR_VALUE_MAX);
}

constexpr int NO_ALIGN = -2;

// The align keyword's alignment, -1 for a value that is none of them, or
// NO_ALIGN without an align attribute.
int align_value(attribute_text& attrs) {
  char value[ATTR_VALUE_MAX + 1];
  if (!attribute(attrs, value, ALIGN)) return NO_ALIGN;
  return word_index(value, ALIGN_WORDS);
}

// An align attribute with an unknown keyword leaves the alignment as it is.
void apply_align(int align, text_format& format) {
  if (align >= 0) format.align = int16_t(align);
}

void append(pending_line& line, const char* s, text_output& out, text_format& format,
            list_state& list) {
  append_pending(line, s, int(std::strlen(s)), out, format, list);
}

// emit_line writes nothing of an empty line; most tags find it empty.
void flush(pending_line& line, text_output& out, text_format& format, list_state& list) {
  if (!line.empty()) emit_line(line, out, format, list);
}

// Writes the pending line with a fixed format of its own.
void emit_with(pending_line& line, text_output& out, int16_t align, list_state& list) {
  text_format f;
  f.indent = 0;
  f.align = align;
  f.width = LINE_WIDTH;
  emit_line(line, out, f, list);
}

void horizontal_rule(attribute_text& attrs, text_output& out, list_state& list) {
  long n = LINE_WIDTH;
  char value[ATTR_VALUE_MAX + 1];
  if (attribute(attrs, value, WIDTH)) {
    size_t len = std::strlen(value);
    long w = leading_number(value);
    long long wide = value[len - 1] == '%' ? (long long)w * LINE_WIDTH / 100
                                           : (long long)w * LINE_WIDTH / 640;
    n = wide > LINE_WIDTH ? LINE_WIDTH : long(wide);
  }
  if (n <= 0) return;
  int a = align_value(attrs);
  pending_line rule;
  std::memset(rule.text, '-', size_t(n));
  rule.length = int(n);
  rule.text[n] = '\0';
  emit_with(rule, out, a >= 0 ? int16_t(a) : ALIGN_CENTER, list);
}

void list_setup(int tag, attribute_text& attrs, list_state& list) {
  char value[ATTR_VALUE_MAX + 1];
  switch (tag) {
    case TAG_OL: {
      list.kind = LIST_ORDERED;
      list.style = attribute(attrs, value, TYPE) ? number_style(value[0]) : NUM_DECIMAL;
      long start = attribute(attrs, value, START) ? leading_number(value) : 0;
      list.counter = start == 0 ? 1 : clamp16(start);
      break;
    }
    case TAG_UL:
      list.kind = LIST_BULLET;
      break;
    case TAG_DL:
      list.kind = LIST_DEFINITION;
      break;
    case TAG_MENU:
      list.kind = LIST_MENU;
      break;
    default:
      list.kind = LIST_DIR;
      break;
  }
}

// Appends text of n bytes to the marker being built at its length.
void put(char* marker, size_t& length, const char* text, size_t n) {
  std::memcpy(marker + length, text, n);
  length += n;
}

void image_marker(attribute_text& attrs, const char* open, const char* close, const char* bare,
                  pending_line& line, text_output& out, text_format& format, list_state& list) {
  if (!(settings.flags & OPT_SHOW_IMAGES)) return;
  // The value goes straight into the marker, after its opening.
  char marker[ATTR_VALUE_MAX + 16];
  size_t n = 0;
  put(marker, n, open, std::strlen(open));
  if (attribute(attrs, marker + n, ALT)) {
    n += std::strlen(marker + n);
    put(marker, n, close, std::strlen(close));
    append_pending(line, marker, int(n), out, format, list);
  } else {
    append(line, bare, out, format, list);
  }
}

// Whether the value copy_attr_value copies from v starts with '#'. Its
// first byte or the one after a quote tells, unless that is a line end
// the copy drops.
bool value_starts_with_hash(const char* v) {
  if (v[0] != '"') return v[0] == '#';
  if (v[1] != '\r' && v[1] != '\n') return v[1] == '#';
  char first[2];
  copy_attr_value(first, v, 1);
  return first[0] == '#';
}

void anchor_start(attribute_text& attrs, pending_line& line, text_output& out, text_format& format,
                  list_state& list, uint16_t& mode) {
  mode |= MODE_ANCHOR;
  char label[ATTR_VALUE_MAX + 8];
  size_t n = 0;
  label[n++] = (settings.flags & OPT_LINK_BRACKET) ? '[' : ' ';
  char value[ATTR_VALUE_MAX + 1];
  if (attribute(attrs, value, NAME)) {
    label[n++] = '#';
    put(label, n, value, std::strlen(value));
    label[n++] = ':';
  } else if (const char* href = attrs.value_at(HREF)) {
    // Only a value that starts with '#' is shown.
    if (value_starts_with_hash(href)) {
      copy_attr_value(value, href, ATTR_VALUE_MAX);
      put(label, n, value, std::strlen(value));
      label[n++] = ':';
    }
  }
  append_pending(line, label, int(n), out, format, list);
}

}  // namespace

namespace {

// Bytes from to to of a name packed into one word, the first byte lowest.
constexpr uint64_t pack(const char* name, int from, int to) {
  int n = 0;
  while (name[n]) ++n;
  uint64_t v = 0;
  for (int i = from; i < to && i < n; ++i)
    v |= uint64_t(static_cast<unsigned char>(name[i])) << (8 * (i - from));
  return v;
}

// The names by a multiplicative hash of their first eight bytes; the
// multiplier is one under which no two names share a slot.
constexpr uint64_t NAME_HASH = 0xdaa3c742bf887617ull;
constexpr int HASH_BITS = 7;
constexpr unsigned name_slot(uint64_t head) {
  return unsigned((head * NAME_HASH) >> (64 - HASH_BITS));
}

struct name_table {
  struct entry {
    uint64_t head = 0;  // never 0 for a name
    uint64_t tail = 0;
    int tag = -1;
  };
  entry slots[1 << HASH_BITS] = {};
  bool distinct = true;
  constexpr name_table() {
    for (int i = 0; TAG_NAMES[i][0]; ++i) {
      entry& e = slots[name_slot(pack(TAG_NAMES[i], 0, 8))];
      if (e.head != 0) distinct = false;
      e.head = pack(TAG_NAMES[i], 0, 8);
      e.tail = pack(TAG_NAMES[i], 8, 16);
      e.tag = i;
    }
  }
};
constexpr name_table NAMES;
static_assert(NAMES.distinct, "two tag names share a slot");

// Bytes that end an unquoted name (1), and the quote (2).
struct name_bytes {
  unsigned char kind[256] = {};
  constexpr name_bytes() {
    for (unsigned char c : {'\0', '>', ' ', '\t', '\r', '\n'}) kind[c] = 1;
    kind[static_cast<unsigned char>('"')] = 2;
  }
};
constexpr name_bytes NAME_BYTES;

constexpr size_t LONGEST_NAME = TAG_LONGEST_NAME;

// The number of a name of n bytes packed lower case.
int packed_tag(uint64_t head, uint64_t tail) {
  const name_table::entry& e = NAMES.slots[name_slot(head)];
  return e.head == head && e.tail == tail ? e.tag : -1;
}

void pack_lower(uint64_t& head, uint64_t& tail, size_t i, char c) {
  uint64_t b = static_cast<unsigned char>(ascii_lower(c));
  if (i < 8)
    head |= b << (8 * i);
  else
    tail |= b << (8 * (i - 8));
}

}  // namespace

int tag_number_packed(uint64_t head, uint64_t tail, size_t n) {
  return n == 0 || n > LONGEST_NAME ? -1 : packed_tag(head, tail);
}


// The same answer as word_index over TAG_NAMES, by one look into a table
// of the names packed lower case. The name is what copy_attr_value reads.
int tag_number(const char* text) {
  uint64_t head = 0, tail = 0;
  for (size_t n = 0;; ++n) {
    unsigned char kind = NAME_BYTES.kind[static_cast<unsigned char>(text[n])];
    if (kind == 1) return n == 0 ? -1 : packed_tag(head, tail);
    if (kind == 2) break;
    if (n == LONGEST_NAME) return -1;
    pack_lower(head, tail, n, text[n]);
  }
  // A quote among the first bytes: the long way.
  char quoted[TAG_NAME_MAX + 1];
  copy_attr_value(quoted, text, TAG_NAME_MAX);
  size_t n = std::strlen(quoted);
  if (n == 0 || n > LONGEST_NAME) return -1;
  head = tail = 0;
  for (size_t i = 0; i < n; ++i) pack_lower(head, tail, i, quoted[i]);
  return packed_tag(head, tail);
}

int tag_attribute(char* result, const char* text, const char* name, int max) {
  return attribute_text(text).value(result, attribute_name(name), max);
}

int attribute_text::name_from(int at, const attribute_name& name, scan_path path) {
  // A place after a byte that is no lead byte starts a character, and the
  // first there that the name follows is the answer; after a lead byte
  // only the steps can tell.
  const auto* t = reinterpret_cast<const unsigned char*>(text_);
  while (name.first) {
    if (at > 0 && is_lead_byte(t[at - 1])) break;
    if (name.starts(text_ + at, at + 8 <= readable())) return at;
    at = find_letter_pair(t, at + 1, readable(), name.first, name.second, path);
    if (at < 0) return -1;
  }
  return find_text_within(text_, std::strlen(text_), name.text, name.length, true);
}

const char* attribute_text::value_from(int at, const attribute_name& name, scan_path path) {
  // The usual answer at once, without the steps' set-up: a name of
  // letters after a blank, which starts a character, and a '=' right after
  // it. With the first two letters looked for, the readable bytes are known.
  bool eight = name.first && at + 8 <= readable_;
  if (name.letters && eight && at > 0 && text_[at - 1] == ' ' && name.starts(text_ + at, eight) &&
      text_[at + int(name.length)] == '=')
    return text_ + at + name.length + 1;
  return value_by_steps(at, name, path);
}

// Out of line, so the usual answer needs no set-up for the steps.
[[gnu::noinline]] const char* attribute_text::value_by_steps(int at, const attribute_name& name,
                                                             scan_path path) {
  // The first occurrence of the name alone counts: after a blank, with a
  // '=' somewhere after it.
  at = name_from(at, name, path);
  if (at <= 0 || text_[at - 1] != ' ') return nullptr;
  const char* end = text_ + at + name.length;
  if (!name.has_equals && *end == '=') return end + 1;
  const char* eq = std::strchr(text_ + at, '=');
  return eq ? eq + 1 : nullptr;
}

int start_tag(char* text, pending_line& line, text_output& out, text_format& format,
              list_state& list, uint16_t& mode, int known) {
  int tag = known != TAG_NOT_KNOWN ? known : tag_number(text);
  attribute_text attrs(text, TAG_TEXT_SIZE);
  switch (tag) {
    case TAG_HTML:
    case TAG_HEAD:
    case TAG_BODY:
      mode |= MODE_TEXT;
      break;
    case TAG_TITLE:
      emit_with(line, out, ALIGN_NOLF, list);
      break;
    case TAG_PRE:
    case TAG_XMP:
    case TAG_LISTING:
      mode |= MODE_PRE;
      break;
    case TAG_BLOCKQUOTE:
      flush(line, out, format, list);
      out.line_end();
      format.indent = clamp16(long(format.indent) + 4);
      break;
    case TAG_A:
      anchor_start(attrs, line, out, format, list, mode);
      break;
    case TAG_OL:
    case TAG_UL:
    case TAG_DL:
    case TAG_MENU:
    case TAG_DIR:
      flush(line, out, format, list);
      mode |= MODE_LIST;
      list.marker = MARK_NONE;
      if (list.depth < 5) format.indent = clamp16(long(format.indent) + 5);
      list_setup(tag, attrs, list);
      flush(line, out, format, list);
      list.marker = MARK_LIST;
      break;
    case TAG_LH:
      flush(line, out, format, list);
      list.marker = MARK_LIST;
      break;
    case TAG_LI: {
      flush(line, out, format, list);
      list.marker = MARK_ITEM;
      char value[ATTR_VALUE_MAX + 1];
      if (attribute(attrs, value, VALUE)) {
        long v = leading_number(value);
        if (v != 0) list.counter = clamp16(v);
      }
      if (attribute(attrs, value, TYPE)) list.style = number_style(value[0]);
      break;
    }
    case TAG_DT:
      flush(line, out, format, list);
      list.marker = MARK_TERM;
      break;
    case TAG_DD:
      flush(line, out, format, list);
      list.marker = MARK_DEF;
      break;
    case TAG_TABLE:
      out.line_end();
      break;
    case TAG_TR:
    case TAG_MARQUEE:
    case TAG_ADDRESS:
    case TAG_MAP:
      flush(line, out, format, list);
      break;
    case TAG_IMG:
      image_marker(attrs, "<IMG:", ">", "<IMG>", line, out, format, list);
      break;
    case TAG_P: {
      flush(line, out, format, list);
      int a = align_value(attrs);
      if (a != NO_ALIGN) {
        apply_align(a, format);
        out.line_end();
      } else {
        out.line_end();
        tag = TAG_BR;  // no level opens
      }
      break;
    }
    case TAG_BR:
      if (line.empty()) {
        out.line_end();
      } else {
        flush(line, out, format, list);
        if (format.align == ALIGN_NOLF) out.line_end();
      }
      break;
    case TAG_HR:
      flush(line, out, format, list);
      horizontal_rule(attrs, out, list);
      break;
    case TAG_CENTER:
      if (format.align != ALIGN_CENTER) saved_alignment = format.align;
      format.align = ALIGN_CENTER;
      break;
    case TAG_DIV:
      flush(line, out, format, list);
      apply_align(align_value(attrs), format);
      break;
    case TAG_AREA:
      image_marker(attrs, "[AREA:", "]", "[AREA]", line, out, format, list);
      break;
    default:
      if (tag >= TAG_H1 && tag <= TAG_H6) {
        flush(line, out, format, list);
        out.line_end();
        apply_align(align_value(attrs), format);
      }
      break;  // base, th, td and unknown names do nothing
  }
  text[0] = '\0';
  return tag;
}

int end_tag(char* text, pending_line& line, text_output& out, text_format& format, list_state& list,
            uint16_t& mode, int known) {
  int tag = known != TAG_NOT_KNOWN ? known : tag_number(text);
  switch (tag) {
    case TAG_HTML:
      mode &= uint16_t(~MODE_TEXT);
      break;
    case TAG_BODY:
    case TAG_TR:
    case TAG_ADDRESS:
    case TAG_DIV:
      flush(line, out, format, list);
      break;
    case TAG_TITLE:
      out.line_end();
      emit_with(line, out, ALIGN_CENTER, list);
      out.line_end();
      break;
    case TAG_PRE:
    case TAG_XMP:
    case TAG_LISTING:
      mode &= uint16_t(~MODE_PRE);
      break;
    case TAG_BLOCKQUOTE:
    case TAG_TABLE:
    case TAG_P:
      flush(line, out, format, list);
      out.line_end();
      break;
    case TAG_A:
      if (mode & MODE_ANCHOR) {
        append(line, (settings.flags & OPT_LINK_BRACKET) ? "]" : " ", out, format, list);
      }
      mode &= uint16_t(~MODE_ANCHOR);
      break;
    case TAG_OL:
    case TAG_UL:
    case TAG_DL:
    case TAG_MENU:
    case TAG_DIR:
      if (!line.empty()) {
        flush(line, out, format, list);
      } else {
        out.line_end();
      }
      mode &= uint16_t(~MODE_LIST);
      break;
    case TAG_TH:
    case TAG_TD:
      append(line, " ", out, format, list);
      break;
    case TAG_CENTER:
      format.align = saved_alignment;
      break;
    case TAG_MARQUEE:
      out.line_end();
      emit_with(line, out, ALIGN_CENTER, list);
      break;
    default:
      if (tag >= TAG_H1 && tag <= TAG_H6) {
        flush(line, out, format, list);
        out.line_end();
      }
      break;  // head, base, lh, li, dt, dd, img, br, hr, map, area
  }
  text[0] = '\0';
  return tag;
}

}  // namespace velk
