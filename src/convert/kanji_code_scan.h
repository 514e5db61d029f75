// Block tests in front of the byte-by-byte steps of code detection and
// conversion: a vector form (SSE2) and a plain form that gives the same bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velk {

// Which form of the block tests runs; the steps alone run with neither.
enum scan_path : int { PATH_STEPS = 0, PATH_PLAIN = 1, PATH_VECTOR = 2 };

// The form used by default: the vector form where the machine has it.
inline scan_path fast_path() {
#ifdef __SSE2__
  return PATH_VECTOR;
#else
  return PATH_PLAIN;
#endif
}

// Byte classes that decide the code.
inline constexpr int CLASS_HIGH = 1;  // above 0x7F
inline constexpr int CLASS_C1 = 2;    // 0x81 to 0x9F
inline constexpr int CLASS_A1 = 4;    // above 0xA0

inline int byte_classes(unsigned char c) {
  int k = 0;
  if (c > 0x7F) k |= CLASS_HIGH;
  if (c >= 0x81 && c <= 0x9F) k |= CLASS_C1;
  if (c > 0xA0) k |= CLASS_A1;
  return k;
}

inline constexpr size_t CHUNK = 64;

// Line feeds and carriage returns of 64 bytes as bit masks (bit k for
// byte k), and the classes that occur among them.
struct chunk_bits {
  uint64_t lf = 0;
  uint64_t cr = 0;
  int classes = 0;
};

inline chunk_bits scan_chunk_plain(const unsigned char* p) {
  chunk_bits b;
  for (size_t k = 0; k < CHUNK; ++k) {
    unsigned char c = p[k];
    if (c == '\n') b.lf |= uint64_t(1) << k;
    if (c == '\r') b.cr |= uint64_t(1) << k;
    b.classes |= byte_classes(c);
  }
  return b;
}

#ifdef __SSE2__
inline chunk_bits scan_chunk_vector(const unsigned char* p) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  // 0x81-0x9F less 0x81 are 0-0x1E; every other byte is above as unsigned.
  const __m128i c1_base = _mm_set1_epi8(char(0x81));
  const __m128i c1_top = _mm_set1_epi8(0x1E);
  const __m128i a1_low = _mm_set1_epi8(char(0xA1));
  __m128i any = _mm_setzero_si128();
  __m128i c1 = _mm_setzero_si128();
  __m128i a1 = _mm_setzero_si128();
  chunk_bits b;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    b.lf |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * k);
    b.cr |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << (16 * k);
    any = _mm_or_si128(any, v);
    __m128i d = _mm_sub_epi8(v, c1_base);
    c1 = _mm_or_si128(c1, _mm_cmpeq_epi8(_mm_min_epu8(d, c1_top), d));
    a1 = _mm_or_si128(a1, _mm_cmpeq_epi8(_mm_max_epu8(v, a1_low), v));
  }
  if (_mm_movemask_epi8(any)) b.classes |= CLASS_HIGH;
  if (_mm_movemask_epi8(c1)) b.classes |= CLASS_C1;
  if (_mm_movemask_epi8(a1)) b.classes |= CLASS_A1;
  return b;
}
#endif

inline chunk_bits scan_chunk(const unsigned char* p, scan_path path) {
#ifdef __SSE2__
  if (path == PATH_VECTOR) return scan_chunk_vector(p);
#endif
  (void)path;
  return scan_chunk_plain(p);
}

// The bytes that end a run of copied bytes in conversion: ESC, TAB, the
// line end that becomes CR LF (eol; none when 0) and, with high, every
// byte above 0x7F.
struct stop_set {
  unsigned char eol = 0;
  bool high = false;
};

inline bool is_stop(unsigned char c, const stop_set& s) {
  return c == 0x1B || c == '\t' || (s.eol != 0 && c == s.eol) || (s.high && c > 0x7F);
}

inline unsigned first_stop16_plain(const unsigned char* p, const stop_set& s) {
  unsigned k = 0;
  while (k < 16 && !is_stop(p[k], s)) ++k;
  return k;
}

#ifdef __SSE2__
inline unsigned first_stop16_vector(const unsigned char* p, const stop_set& s) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x1B)),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
  // With no line end to stop at, ESC stands in for it.
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(s.eol != 0 ? s.eol : 0x1B))));
  unsigned m = unsigned(_mm_movemask_epi8(hit));
  if (s.high) m |= unsigned(_mm_movemask_epi8(v));
  return m ? unsigned(std::countr_zero(m)) : 16;
}
#endif

// Offset of the first stop byte among the 16 at p, or 16.
inline unsigned first_stop16(const unsigned char* p, const stop_set& stops, scan_path path) {
#ifdef __SSE2__
  if (path == PATH_VECTOR) return first_stop16_vector(p, stops);
#endif
  (void)path;
  return first_stop16_plain(p, stops);
}

}  // namespace velk
