// Shift_JIS-safe text operations.
#include "shell/text_util.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "platform/path.h"

namespace velk {

int copy_trimmed(char* target, const char* source, int max) {
  int count = 0;
  bool started = false;
  const auto* s = reinterpret_cast<const unsigned char*>(source);
  while (*s) {
    unsigned char c = *s;
    if (c == '\n' || c == '\r' || c == 0x1A) {
      ++s;
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (started) {
        if (count >= max) break;
        target[count++] = ' ';
      }
      ++s;
      continue;
    }
    started = true;
    if (is_lead_byte(c)) {
      if (!s[1]) break;  // a lead byte at the very end is dropped
      if (!is_trail_byte(s[1])) {
        ++s;
        continue;
      }
      if (count + 2 > max) break;
      target[count++] = char(c);
      target[count++] = char(s[1]);
      s += 2;
      continue;
    }
    if (count >= max) break;
    target[count++] = char(c);
    ++s;
  }
  target[count] = '\0';
  return count;
}

void drop_control_bytes(char* text) {
  auto* s = reinterpret_cast<unsigned char*>(text);
  size_t w = 0;
  for (size_t r = 0; s[r];) {
    unsigned char c = s[r];
    if (is_lead_byte(c)) {
      if (is_trail_byte(s[r + 1])) {
        s[w++] = c;
        s[w++] = s[r + 1];
        r += 2;
      } else {
        ++r;
      }
      continue;
    }
    if (c == '\t') {
      s[w++] = ' ';
    } else if (c >= 0x20 && c != 0x7F) {
      s[w++] = c;
    }
    ++r;
  }
  s[w] = '\0';
}

void take_quoted(char* line) {
  char* first = std::strchr(line, '"');
  if (!first) {
    line[0] = '\0';
    return;
  }
  char* last = std::strrchr(line, '"');
  if (last == first) {
    line[0] = '\0';
    return;
  }
  size_t n = size_t(last - first - 1);
  std::memmove(line, first + 1, n);
  line[n] = '\0';
}

int find_text(const char* text, const char* pattern, bool any_case) {
  size_t plen = std::strlen(pattern);
  if (plen == 0) return -1;
  return find_text_within(text, std::strlen(text), pattern, plen, any_case);
}

int find_text_within(const char* text, size_t tlen, const char* pattern, size_t plen,
                     bool any_case) {
  if (plen == 0) return -1;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  const auto* p = reinterpret_cast<const unsigned char*>(pattern);
  // Positions whose first byte cannot match are passed over without the
  // whole comparison, which would stop at that byte anyway.
  const unsigned char first = any_case ? static_cast<unsigned char>(ascii_lower(char(p[0]))) : p[0];
  const bool letter = any_case && first >= 'a' && first <= 'z';
  for (size_t i = 0; i + plen <= tlen;) {
    // Single-byte characters other than the first byte in either case.
    if (letter) {
      // Eight at a time while none is above 0x7F or the letter: a word
      // with a zero byte after the letter is folded in and taken away.
      const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
      while (i + 8 <= tlen) {
        uint64_t x;
        std::memcpy(&x, t + i, 8);
        uint64_t y = (x | (ones * 0x20)) ^ (ones * first);
        if ((x & highs) || ((y - ones) & ~y & highs)) break;
        i += 8;
      }
      while (i + plen <= tlen && t[i] < 0x80 && (t[i] | 0x20) != first) ++i;
      if (i + plen > tlen) break;
    }
    unsigned char c = t[i];
    if ((any_case ? static_cast<unsigned char>(ascii_lower(char(c))) : c) == first) {
      bool match = any_case ? equal_nocase_n(text + i, pattern, plen)
                            : std::memcmp(t + i, p, plen) == 0;
      if (match) return int(i);
    }
    i += is_pair(c, t[i + 1]) ? 2 : 1;
  }
  return -1;
}

bool is_comment_line(char first) { return first == '\n' || first == ';' || first == '#'; }

void copy_attr_value(char* target, const char* source, int max) {
  int count = 0;
  bool quoted = false;
  for (const char* s = source; *s && count < max; ++s) {
    char c = *s;
    if (c == '"') {
      if (quoted) break;
      quoted = true;
      continue;
    }
    if (!quoted) {
      if (c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
    } else if (c == '\r' || c == '\n') {
      continue;
    }
    target[count++] = c;
  }
  target[count] = '\0';
}

int word_index(const char* word, const char* const* table) {
  for (int i = 0; table[i] && table[i][0]; ++i)
    if (equal_nocase(word, table[i])) return i;
  return -1;
}

bool equal_nocase_n(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Bytes that differ agree only as one letter in two cases, and a
    // letter is no lead byte.
    if (x != y) {
      if (ascii_lower(char(x)) != ascii_lower(char(y))) return false;
      continue;
    }
    // The byte after a lead byte is no letter: folding it would let ア
    // (0x83 0x41) match ヂ (0x83 0x61).
    if (is_lead_byte(x) && i + 1 < n && is_trail_byte(static_cast<unsigned char>(a[i + 1]))) {
      ++i;
      if (a[i] != b[i]) return false;
    }
  }
  return true;
}

bool starts_with_nocase(const char* text, const char* prefix) {
  size_t n = std::strlen(prefix);
  return strnlen(text, n) == n && equal_nocase_n(text, prefix, n);
}

bool equal_nocase(const char* a, const char* b) {
  size_t n = std::strlen(a);
  return std::strlen(b) == n && equal_nocase_n(a, b, n);
}

long read_number(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  const char* end = text;
  while (is_digit(*end)) ++end;
  // A number past 32 bits stays at the largest one rather than wrapping.
  uint32_t v = 0;
  if (std::from_chars(text, end, v).ec == std::errc::result_out_of_range) v = 0xFFFFFFFFu;
  return long(v);
}

void copy_text(char* target, const char* source, int size) {
  if (size <= 0) return;
  int n = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(source);
  while (s[n] && n < size - 1) {
    if (is_lead_byte(s[n]) && !s[n + 1]) break;
    // A lead byte without a valid second byte stands alone; the byte after
    // it is copied for what it is.
    if (is_pair(s[n], s[n + 1])) {
      if (n + 2 > size - 1) break;
      target[n] = char(s[n]);
      target[n + 1] = char(s[n + 1]);
      n += 2;
      continue;
    }
    target[n] = char(s[n]);
    ++n;
  }
  target[n] = '\0';
}

void append_text(char* target, const char* source, int size) {
  int n = int(std::strlen(target));
  if (n < size) copy_text(target + n, source, size - n);
}

void directory_text(char* out, const char* value, int max) {
  copy_text(out, value, max + 1);
  size_t n = std::strlen(out);
  if (n && out[n - 1] != DIR_SEP) {
    if (int(n) >= max) out[max - 1] = '\0', n = size_t(max - 1);
    out[n] = DIR_SEP;
    out[n + 1] = '\0';
  }
}

}  // namespace velk
