// Block tests of the HTML converter's reader: a vector form (SSE2) and a
// plain form that gives the same answers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "convert/kanji_code_scan.h"
#include "shell/text_util.h"

namespace velk {

#ifdef __SSE2__
// The Shift_JIS first bytes among 16, by is_lead_byte's one range.
inline __m128i lead_bytes16(__m128i v) {
  __m128i d = _mm_sub_epi8(_mm_xor_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(char(0xA1)));
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(0x3B)), d);
}
#endif

// Copies n bytes from src to dst (room for n + 16), dropping the CR of
// every CR LF; a CR before any other byte is copied. Returns the bytes
// written.
inline size_t drop_crlf_cr(const unsigned char* src, size_t n, unsigned char* dst, scan_path path) {
  size_t r = 0, w = 0;
#ifdef __SSE2__
  if (path == PATH_VECTOR) {
    const __m128i crs = _mm_set1_epi8('\r');
    while (r + 16 <= n) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + w), v);
      unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs)));
      if (m == 0) {
        r += 16;
        w += 16;
        continue;
      }
      unsigned k = unsigned(std::countr_zero(m));
      r += k;
      w += k;
      // src[r] is a CR.
      if (r + 1 < n && src[r + 1] == '\n') {
        ++r;
      } else {
        dst[w++] = src[r++];
      }
    }
  }
#endif
  while (r < n) {
    const void* cr = std::memchr(src + r, '\r', n - r);
    size_t run = cr ? size_t(static_cast<const unsigned char*>(cr) - (src + r)) : n - r;
    std::memcpy(dst + w, src + r, run);
    w += run;
    r += run;
    if (r >= n) break;
    if (r + 1 < n && src[r + 1] == '\n') {
      ++r;  // the LF follows as the next run
    } else {
      dst[w++] = src[r++];
    }
  }
  return w;
}

// How many of the n bytes at p come before the first "<", ">" or byte
// above 0x7F: the bytes a tag takes as they are. They are copied to dst,
// which has room for 16 bytes more.
inline size_t tag_ascii_run(const unsigned char* p, size_t n, char* dst, scan_path path) {
  size_t k = 0;
#ifdef __SSE2__
  if (path == PATH_VECTOR) {
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    while (k + 16 <= n) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), v);
      __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt));
      unsigned m = unsigned(_mm_movemask_epi8(_mm_or_si128(hit, v)));
      if (m != 0) return k + unsigned(std::countr_zero(m));
      k += 16;
    }
  }
#endif
  while (k < n && p[k] != '<' && p[k] != '>' && p[k] < 0x80) {
    dst[k] = char(p[k]);
    ++k;
  }
  return k;
}

// A tag's name among the n single bytes at p: where it ends (the first
// NUL, blank, TAB, CR, LF or quote, or n when there is none), and its bytes
// before that packed into two words with the first byte lowest and 0 after
// the last, with letters in lower case (other bytes may change, but never
// into a letter or a digit). The 16 bytes at p are readable; n is at most 16.
struct tag_name {
  size_t end;
  uint64_t head;
  uint64_t tail;
};

// The bytes that end a tag's name: NUL, blank, TAB, CR, LF and the quote.
inline bool ends_tag_name(unsigned char c) {
  constexpr uint64_t ENDS = 1ull | 1ull << '\t' | 1ull << '\n' | 1ull << '\r' | 1ull << ' ' |
                            1ull << '"';
  return c < 64 && (ENDS >> c) & 1;
}

inline tag_name read_tag_name(const char* p, size_t n, scan_path path) {
#ifdef __SSE2__
  if (path == PATH_VECTOR) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Every byte that ends a name is a quote or lies below "!" (as signed
    // bytes, so do those above 0x7F); the first such byte that is neither
    // leaves the name to the steps.
    __m128i hit = _mm_or_si128(_mm_cmpgt_epi8(_mm_set1_epi8('!'), v),
                               _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    size_t end = unsigned(std::countr_zero(unsigned(_mm_movemask_epi8(hit)) | (1u << n)));
    if (end < n && !ends_tag_name(static_cast<unsigned char>(p[end])))
      return read_tag_name(p, n, PATH_STEPS);
    // The name's bytes lie in 0x21-0x7F: bit 5 set turns its capitals into
    // small letters and no other byte into a letter or a digit, which is
    // all that tag names are made of.
    __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    static constexpr unsigned char KEEP[32] = {0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF,
                                               0xFF};
    lower = _mm_and_si128(lower,
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(KEEP + 16 - end)));
    return {end,
            uint64_t(_mm_cvtsi128_si64(lower)),
            uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lower, lower)))};
  }
#endif
  tag_name r{0, 0, 0};
  while (r.end < n) {
    char c = p[r.end];
    if (ends_tag_name(static_cast<unsigned char>(c))) break;
    uint64_t b = static_cast<unsigned char>(ascii_lower(c));
    if (r.end < 8)
      r.head |= b << (8 * r.end);
    else
      r.tail |= b << (8 * (r.end - 8));
    ++r.end;
  }
  return r;
}

// How many of the n bytes at p are blanks and line feeds before any other.
inline size_t blank_run(const unsigned char* p, size_t n, scan_path path) {
  size_t k = 0;
#ifdef __SSE2__
  if (path == PATH_VECTOR) {
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i lf = _mm_set1_epi8('\n');
    while (k + 16 <= n) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      unsigned m = unsigned(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, lf))));
      if (m != 0xFFFF) return k + unsigned(std::countr_zero(~m));
      k += 16;
    }
  }
#endif
  while (k < n && (p[k] == ' ' || p[k] == '\n')) ++k;
  return k;
}

// The steps' reading of text over the 16 bytes at p, from a character's
// first byte: how many of them are whole characters taken as they are
// (before a NUL, "<", ">", "&" or LF, a lead byte without a valid second
// byte, or a lead byte whose second byte lies beyond them), and in stopped
// whether the text stops within them.
inline unsigned text_run16_plain(const unsigned char* p, bool& stopped) {
  unsigned k = 0;
  stopped = true;
  while (k < 16) {
    unsigned char c = p[k];
    if (c == 0 || c == '<' || c == '>' || c == '&' || c == '\n') return k;
    if (is_lead_byte(c)) {
      if (k + 1 >= 16) break;
      if (!is_trail_byte(p[k + 1])) return k;
      k += 2;
    } else {
      ++k;
    }
  }
  stopped = false;
  return k;
}

inline unsigned text_run16(const unsigned char* p, scan_path path, bool& stopped) {
#ifdef __SSE2__
  if (path == PATH_VECTOR) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                               _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    __m128i lead = lead_bytes16(v);
    __m128i d3 = _mm_sub_epi8(v, _mm_set1_epi8(0x40));
    __m128i trail = _mm_andnot_si128(
        _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)),
        _mm_cmpeq_epi8(_mm_min_epu8(d3, _mm_set1_epi8(char(0xBC))), d3));
    uint32_t stops = uint32_t(_mm_movemask_epi8(hit));
    uint32_t leads = uint32_t(_mm_movemask_epi8(lead));
    uint32_t trails = uint32_t(_mm_movemask_epi8(trail));
    unsigned f = unsigned(std::countr_zero(stops | 0x10000u));
    // A byte in the lead range followed by one that is no second byte,
    // before the stop: the steps decide where the characters lie.
    uint32_t before = (1u << f) - 1;
    if ((leads << 1) & ~trails & before) return text_run16_plain(p, stopped);
    // Every run of lead-range bytes starts a character and holds first and
    // second bytes by turns: the run that ends before the stop ends in a
    // first byte when its length is odd.
    unsigned k = f;
    if (f > 0 && ((leads >> (f - 1)) & 1) && (std::countl_one(leads << (32 - f)) & 1)) --k;
    stopped = f < 16;
    return k;
  }
#endif
  (void)path;
  return text_run16_plain(p, stopped);
}

}  // namespace velk
