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

namespace velk {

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
// above 0x7F: the bytes a tag takes as they are.
inline size_t tag_ascii_run(const unsigned char* p, size_t n, scan_path path) {
  size_t k = 0;
#ifdef __SSE2__
  if (path == PATH_VECTOR) {
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    while (k + 16 <= n) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt));
      unsigned m = unsigned(_mm_movemask_epi8(_mm_or_si128(hit, v)));
      if (m != 0) return k + unsigned(std::countr_zero(m));
      k += 16;
    }
  }
#endif
  while (k < n && p[k] != '<' && p[k] != '>' && p[k] < 0x80) ++k;
  return k;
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

}  // namespace velk
