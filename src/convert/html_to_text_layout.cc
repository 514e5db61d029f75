// Text layout of the HTML converter: buffered output, writing a line with
// its alignment and item marker, the line break search, the list markers.
#include "convert/html_to_text_layout.h"

#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "convert/html_scan.h"
#include "platform/file.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {
namespace {

const char* const HUNDREDS[] = {"", "C", "CC", "CCC", "CD", "D", "DC", "DCC", "DCCC", "CM"};
const char* const TENS[] = {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"};
const char* const UNITS[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};

inline constexpr int MARKER_FIELD = 5;

}  // namespace

// Bytes that do not fit in what is left of the buffer.
void text_output::put_through(const char* bytes, size_t n) {
  flush();
  if (n > SIZE) {
    if (target_ && !failed_ && target_->write(bytes, n) != n) failed_ = true;
    return;
  }
  std::memcpy(buffer_ + used_, bytes, n);
  used_ += n;
}

namespace {

inline size_t lf_run(const char* text, size_t n, char* dst, scan_path path) {
  size_t k = 0;
#ifdef __SSE2__
  if (path >= PATH_VECTOR && n >= 16) {
    const __m128i lf = _mm_set1_epi8('\n');
    for (; k + 16 <= n; k += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), v);
      if (unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
        return k + size_t(std::countr_zero(m));
    }
    if (k == n) return n;
    // The last bytes go as the block that ends with them.
    size_t at = n - 16;
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), v);
    unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))) >> (k - at);
    return m != 0 ? k + size_t(std::countr_zero(m)) : n;
  }
#endif
  (void)path;
  while (k < n && text[k] != '\n') {
    dst[k] = text[k];
    ++k;
  }
  return k;
}

// The same for fewer than 16 bytes with 16 readable at text and 16 of
// room at dst: one block.
inline size_t short_lf_run(const char* text, size_t n, char* dst, scan_path path) {
#ifdef __SSE2__
  if (path >= PATH_VECTOR) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    return size_t(std::countr_zero(m | ~0u << n));
  }
#endif
  return lf_run(text, n, dst, path);
}

}  // namespace

size_t copy_to_lf(const char* text, size_t n, char* dst, scan_path path) {
  return lf_run(text, n, dst, path);
}

size_t copy_short_to_lf(const char* text, size_t n, char* dst, scan_path path) {
  return short_lf_run(text, n, dst, path);
}

// Text mode: every LF goes out as CR LF. Text that fits goes straight into
// the buffer up to its first LF.
void text_output::write(const char* text, size_t n) {
  if (n <= SIZE - used_) {
    size_t run = lf_run(text, n, buffer_ + used_, fast_path());
    used_ += run;
    if (run == n) return;
    text += run;
    n -= run;
  }
  write_lines(text, n);
}

void text_output::write_padded(const char* text, size_t n) {
  if (n >= 16 || SIZE - used_ < 16) {
    write(text, n);
    return;
  }
  size_t run = short_lf_run(text, n, buffer_ + used_, fast_path());
  used_ += run;
  if (run < n) write_lines(text + run, n - run);
}

void text_output::write_lines(const char* text, size_t n) {
  while (n > 0) {
    const char* lf = static_cast<const char*>(std::memchr(text, '\n', n));
    size_t run = lf ? size_t(lf - text) : n;
    if (run > 0) put_raw(text, run);
    if (!lf) return;
    put_raw("\r\n", 2);
    text += run + 1;
    n -= run + 1;
  }
}

void text_output::put_blanks(int n) {
  static const char BLANKS[] = "                                                                ";
  constexpr int CHUNK = sizeof BLANKS - 1;
  while (n > 0) {
    int k = n < CHUNK ? n : CHUNK;
    put_raw(BLANKS, size_t(k));
    n -= k;
  }
}

bool text_output::flush() {
  if (used_ > 0 && target_ && !failed_ && target_->write(buffer_, used_) != used_) failed_ = true;
  used_ = 0;
  return !failed_;
}

void emit_text(pending_line& line, text_output& out, const text_format& format, list_state& list) {
  if (line.empty()) return;
  int indent;
  switch (format.align) {
    case ALIGN_NOLF:
      indent = 0;
      break;
    case ALIGN_LEFT:
      indent = format.indent;
      break;
    case ALIGN_CENTER:
      indent = (format.width - line.length) / 2;
      break;
    case ALIGN_RIGHT:
      indent = format.width - line.length;
      break;
    default:
      indent = format.indent;
      break;
  }
  if (list.marker == MARK_ITEM) {
    if (indent >= 5) indent -= 5;
    out.blanks(indent);
    list_marker(list, out);
    list.marker = MARK_NONE;
  } else {
    if (list.marker == MARK_TERM && indent >= 5) indent -= 5;
    out.blanks(indent);
  }
  // The line's whole buffer may be read.
  out.write_padded(line.text, size_t(line.length));
  if (format.align != ALIGN_NOLF) out.line_end();
  line.clear();
}

namespace {

constexpr bool is_opener(unsigned char c) { return c == '[' || c == '{' || c == '(' || c == '<'; }

char closer_of(unsigned char c) {
  switch (c) {
    case '[':
      return ']';
    case '{':
      return '}';
    case '(':
      return ')';
    default:
      return '>';
  }
}

// What the break search sees in a byte: ordinary text (0), a blank, a
// bracket opener or a lead byte.
enum break_kind : unsigned char { BYTE_PLAIN = 0, BYTE_BLANK, BYTE_OPENER, BYTE_LEAD };
// The kinds an ordinary run passes over.
constexpr bool in_ordinary_run(unsigned char kind) { return kind <= BYTE_BLANK; }
struct break_classes {
  unsigned char kind[256] = {};
  constexpr break_classes() {
    for (int c = 0; c < 256; ++c) {
      auto b = static_cast<unsigned char>(c);
      kind[c] = is_opener(b)      ? BYTE_OPENER
                : c == ' '        ? BYTE_BLANK
                : is_lead_byte(b) ? BYTE_LEAD
                                  : BYTE_PLAIN;
    }
  }
};
constexpr break_classes BREAK_CLASS;

#ifdef __SSE2__
inline __m128i load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The bytes an ordinary run stops at among 16: a bracket opener or a lead
// byte.
inline unsigned ordinary_stops(const unsigned char* p) {
  __m128i v = load16(p);
  // "[" and "{" differ in one bit.
  __m128i hit = _mm_or_si128(
      _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('{')),
      _mm_cmpeq_epi8(v, _mm_set1_epi8('(')));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
  return unsigned(_mm_movemask_epi8(_mm_or_si128(hit, lead_bytes16(v))));
}

// Of the 16 characters of two bytes each in the 32 bytes at p, those whose
// first byte is no lead byte: where a character run stops, if it gets there.
inline unsigned pair_stops(const unsigned char* p) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  __m128i firsts = _mm_packus_epi16(_mm_and_si128(load16(p), low),
                                    _mm_and_si128(load16(p + 16), low));
  return ~unsigned(_mm_movemask_epi8(lead_bytes16(firsts))) & 0xFFFFu;
}

// Bits for a block's positions from n, 0 < n < 16, on.
inline unsigned past(int n) { return ~0u << n; }
#endif

inline int ordinary_run(const unsigned char* s, int p, int end, [[maybe_unused]] int readable,
                        [[maybe_unused]] scan_path path) {
#ifdef __SSE2__
  // Most runs are empty, or short: the first byte is looked at alone.
  if (path >= PATH_VECTOR && p < end && in_ordinary_run(BREAK_CLASS.kind[s[p]])) {
    ++p;
    for (; p + 16 <= end; p += 16) {
      if (unsigned m = ordinary_stops(s + p)) return p + std::countr_zero(m);
    }
    // The last block, read past end where the bytes may be read.
    if (p < end && p + 16 <= readable)
      return p + std::countr_zero(ordinary_stops(s + p) | past(end - p));
  }
#endif
  while (p < end && in_ordinary_run(BREAK_CLASS.kind[s[p]])) ++p;
  return p;
}

inline int character_run(const unsigned char* s, int p, int end, [[maybe_unused]] int readable,
                         [[maybe_unused]] scan_path path) {
#ifdef __SSE2__
  if (path >= PATH_VECTOR && p < end && is_lead_byte(s[p])) {
    p += 2;
    for (; p + 32 <= end; p += 32) {
      if (unsigned m = pair_stops(s + p)) return p + 2 * std::countr_zero(m);
    }
    // The last ones, read past end where the bytes may be read: a character
    // whose first byte lies before end is taken whole.
    if (p < end && p + 32 <= readable) {
      int before = (end - p + 1) / 2;
      return p + 2 * std::countr_zero(pair_stops(s + p) | ~0u << before);
    }
  }
#endif
  while (p < end && is_lead_byte(s[p])) p += 2;
  return p;
}

// From a character's first byte at p before the closing bracket: a later
// first byte that the steps must look at, the bytes before it being
// neither bracket nor beyond the text. A bracket that is a second byte
// hands over at its first byte.
inline int bracket_run([[maybe_unused]] const unsigned char* s, int p, [[maybe_unused]] int length,
                       [[maybe_unused]] unsigned char opener, [[maybe_unused]] unsigned char closer,
                       [[maybe_unused]] int readable, [[maybe_unused]] scan_path path) {
#ifdef __SSE2__
  if (path >= PATH_VECTOR) {
    while (p + 16 <= readable) {
      __m128i v = load16(s + p);
      unsigned stops = unsigned(_mm_movemask_epi8(
                           _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(opener))),
                                        _mm_cmpeq_epi8(v, _mm_set1_epi8(char(closer)))))) |
                       (length - p >= 16 ? 0u
                        : length - p > 0 ? past(length - p)
                                         : ~0u);
      unsigned leads = unsigned(_mm_movemask_epi8(lead_bytes16(v)));
      // Every run of lead bytes starts a character and holds first and
      // second bytes by turns: a run of odd length ends in a first byte.
      int f = std::countr_zero(stops | 0x10000u);
      int run = f > 0 ? std::countl_one(leads << (32 - f)) : 0;
      if (f < 16) return p + f - (run & 1);
      p += 16 - (run & 1);
    }
  }
#endif
  return p;
}

// One step of the search at the character at p, with count groups open:
// true at the byte that closes the first; else p moves past the character.
inline bool closes_at(const unsigned char* s, int& p, int& count, unsigned char opener,
                      unsigned char closer) {
  unsigned char c = s[p];
  if (is_lead_byte(c)) {
    p += 2;
    return false;
  }
  if (c == opener) ++count;
  if (c == closer) --count;
  if (count <= 0) return true;
  ++p;
  return false;
}

// The search from p on, with the runs between the steps.
int bracket_steps(const unsigned char* s, int length, int p, int count, unsigned char opener,
                  unsigned char closer, int readable, scan_path path) {
  for (p = bracket_run(s, p, length, opener, closer, readable, path); p < length;
       p = bracket_run(s, p, length, opener, closer, readable, path)) {
    if (closes_at(s, p, count, opener, closer)) return p;
  }
  return -1;
}

// How far from the opener the steps go alone: most groups are a few bytes
// long, a link's label, and end before a run is worth its set-up.
constexpr int SHORT_GROUP = 3;

// Out of line: the break search's own loop is the faster for it.
[[gnu::noinline]] int closing_bracket(const unsigned char* s, int length, int at,
                                      unsigned char closer, int readable, scan_path path) {
  unsigned char opener = s[at];
  int count = 0;
  for (int p = at; p < length;) {
    if (closes_at(s, p, count, opener, closer)) return p;
    if (p >= at + SHORT_GROUP)
      return bracket_steps(s, length, p, count, opener, closer, readable, path);
  }
  return -1;
}

// The break search; leading_group_as_text makes a bracket group at the
// very start count as ordinary text.
int break_search(const unsigned char* s, int length, int indent, bool leading_group_as_text,
                 int readable, scan_path path) {
  int a = LINE_WIDTH - indent;
  int p = 0;
  int b = 0;
  bool w = false;
  const int plain_end = length < a ? length : a;
  // A blank breaks the line after it when no other blank follows before
  // the width: before the width only the last blank there does, and every
  // blank past it. The others change nothing, and the ordinary runs pass
  // over them. That blank is looked for once a run or a blank needs it.
  constexpr int NOT_LOOKED = -2;
  int last_blank = NOT_LOOKED;
  auto look = [&] {
    const void* last = plain_end > 0 ? memrchr(s, ' ', size_t(plain_end)) : nullptr;
    last_blank = last ? int(static_cast<const unsigned char*>(last) - s) : -1;
  };
  const int pair_end = length < a - 1 ? length : a - 1;
  for (;;) {
    // Runs that the steps below pass over one by one: ordinary single bytes
    // after one, and whole characters while a second one still fits.
    if (!w) {
      if (p < plain_end && in_ordinary_run(BREAK_CLASS.kind[s[p]])) {
        if (last_blank == NOT_LOOKED) look();
        p = ordinary_run(s, p, p <= last_blank ? last_blank : plain_end, readable, path);
      }
    } else {
      int q = character_run(s, p, pair_end, readable, path);
      if (q != p) b = 0;
      p = q;
    }
    if (p >= length) return (b != 0 && !w) ? b : length;
    unsigned char c = s[p];
    const int kind = BREAK_CLASS.kind[c];
    if (kind == BYTE_OPENER && !(leading_group_as_text && p == 0)) {
      // Only a group that closes before the width is passed over: the
      // search ends there.
      int q = closing_bracket(s,
                              plain_end,
                              p,
                              static_cast<unsigned char>(closer_of(c)),
                              readable,
                              path);
      if (q >= 0) {
        p = q + 1;
        continue;
      }
      return p;
    }
    if (kind == BYTE_BLANK && p != 0) {
      if (last_blank == NOT_LOOKED) look();
      if (p >= a || p == last_blank) b = p + 1;
      ++p;
      continue;
    }
    if (kind == BYTE_LEAD) {
      w = true;
      b = 0;
      if (p < a - 1) {
        p += 2;
        continue;
      }
      return p;
    }
    if (p < a) {
      if (w) {
        w = false;
        b = p;
      }
      ++p;
      continue;
    }
    return b != 0 ? b : p;
  }
}

int char_end(const char* text, int length, int at) {
  int n = is_lead_byte(static_cast<unsigned char>(text[at])) ? 2 : 1;
  return at + n > length ? length : at + n;
}

}  // namespace

int find_closing_bracket(const char* text, int length, int at, char closer, int readable,
                         scan_path path) {
  return closing_bracket(reinterpret_cast<const unsigned char*>(text),
                         length,
                         at,
                         static_cast<unsigned char>(closer),
                         readable,
                         path);
}

int find_closing_bracket(const char* text, int length, int at, char closer) {
  return find_closing_bracket(text, length, at, closer, length, fast_path());
}

int plain_run(const unsigned char* s, int p, int end, int readable, scan_path path) {
  return ordinary_run(s, p, end, readable, path);
}

int pair_run(const unsigned char* s, int p, int end, int readable, scan_path path) {
  return character_run(s, p, end, readable, path);
}

int find_line_break(const char* text, int length, int indent, int readable, scan_path path) {
  return break_search(reinterpret_cast<const unsigned char*>(text),
                      length,
                      indent,
                      false,
                      readable,
                      path);
}

int find_line_break(const char* text, int length, int indent) {
  return find_line_break(text, length, indent, length, fast_path());
}

namespace {

int cut(const char* text, int length, int indent, int readable, scan_path path) {
  int p = find_line_break(text, length, indent, readable, path);
  if (p > 0 || length == 0) return p;
  // A line that opens with a bracket group too long for the line breaks
  // inside the group like ordinary text; with no room for even that, one
  // character goes.
  if (LINE_WIDTH - indent > 0) {
    p = break_search(reinterpret_cast<const unsigned char*>(text),
                     length,
                     indent,
                     true,
                     readable,
                     path);
  }
  return p > 0 ? p : char_end(text, length, 0);
}

}  // namespace

int line_cut(const char* text, int length, int indent) {
  return cut(text, length, indent, length, fast_path());
}

namespace {

// Moves text[p, p + n) of a pending line's buffer to its front; a rest of
// at most 16 bytes goes as one block where the buffer holds it, the bytes
// after it being past the text.
inline void move_to_front(char* text, int p, int n, scan_path path) {
#ifdef __SSE2__
  if (path >= PATH_VECTOR && n <= 16 && p + 16 <= PENDING_SIZE) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p)));
    return;
  }
#endif
  std::memmove(text, text + p, size_t(n));
}

}  // namespace

void wrap_line(pending_line& line, text_output& out, const text_format& format, list_state& list) {
  // The searches may look at the whole buffer, past the text.
  int p = cut(line.text, line.length, format.indent, PENDING_SIZE, fast_path());
  int rest = line.length - p;
  // What is written is only read, and clearing the line touches its first
  // byte only: the rest stays in place until it moves to the front.
  char first_of_rest = line.text[p];
  line.length = p;
  line.text[p] = '\0';
  emit_line(line, out, format, list);
  line.text[p] = first_of_rest;
  move_to_front(line.text, p, rest, fast_path());
  line.length = rest;
  line.text[rest] = '\0';
  line.clean = 0;
}

void make_room(pending_line& line, int n, text_output& out, const text_format& format,
               list_state& list) {
  while (line.length + n > PENDING_MAX && !line.empty()) {
    if (LINE_WIDTH - format.indent <= 0) {
      // The indentation leaves no room at all: the line goes out whole.
      emit_line(line, out, format, list);
      line.clear();
    } else {
      wrap_line(line, out, format, list);
    }
  }
}

void roman_numeral(int n, char* result) {
  result[0] = '\0';
  if (n < 1 || n > 999) return;
  std::strcpy(result, HUNDREDS[n / 100]);
  std::strcat(result, TENS[(n % 100) / 10]);
  std::strcat(result, UNITS[n % 10]);
}

void decimal_digits(int n, char* result) {
  result[0] = '\0';
  if (n < 1 || n > 9999) return;
  char digits[8];
  int k = 0;
  while (n > 0) {
    digits[k++] = char('0' + n % 10);
    n /= 10;
  }
  int i = 0;
  while (k > 0) result[i++] = digits[--k];
  result[i] = '\0';
}

void list_marker(list_state& list, text_output& out) {
  // The marker goes after the blanks that right-align it, there from the
  // start; so are the bytes after a short marker that its block carries.
  char field[MARKER_FIELD + 160];
  std::memset(field, ' ', 32);
  char* marker = field + MARKER_FIELD;
  int len = 0;
  marker[0] = '\0';
  switch (list.kind) {
    case LIST_ORDERED: {
      int n = list.counter;
      switch (list.style) {
        case NUM_UPPER_ALPHA:
        case NUM_LOWER_ALPHA: {
          char base = list.style == NUM_UPPER_ALPHA ? 'A' : 'a';
          marker[0] = (n >= 1 && n <= 26) ? char(base + n - 1) : '*';
          marker[1] = '\0';
          break;
        }
        case NUM_UPPER_ROMAN:
        case NUM_LOWER_ROMAN:
          // Beyond the numerals' range the number is written in digits.
          if (n >= 1 && n <= 999) {
            roman_numeral(n, marker);
            if (list.style == NUM_LOWER_ROMAN) {
              for (char* p = marker; *p; ++p) *p = ascii_lower(*p);
            }
          } else {
            decimal_digits(n, marker);
          }
          break;
        default:
          decimal_digits(n, marker);
          break;
      }
      len = int(std::strlen(marker));
      marker[len++] = '.';
      list.counter = int16_t(list.counter + 1);
      break;
    }
    case LIST_BULLET:
    case LIST_MENU:
    case LIST_DIR: {
      int n = (settings.flags & OPT_LEVEL_BULLETS) ? 179 + (list.depth < 3 ? list.depth : 3) : 183;
      copy_text(marker, msg(n), 150);
      len = int(std::strlen(marker));
      marker[len++] = ' ';
      break;
    }
    default:
      break;
  }
  int pad = len < MARKER_FIELD ? MARKER_FIELD - len : 0;
  size_t n = size_t(pad + len);
  out.write_padded(marker - pad, n);
}

}  // namespace velk
