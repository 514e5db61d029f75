// Japanese code detection and conversion of whole files into Shift_JIS.
#include "convert/kanji_code.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "convert/kanji_code_steps.h"
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// Detection and conversion on 32-byte vectors, for processors found to have them.
#define VELK_WIDE 1
#endif
#include "platform/file.h"
#include "platform/file_blocks.h"
#include "shell/config.h"
#include "shell/file_util.h"

namespace velk {
namespace {

inline constexpr int MODE_ONE_BYTE = 0;
inline constexpr int MODE_TWO_BYTE = 1;
inline constexpr unsigned char ESC = 0x1B;
inline constexpr size_t IN_SIZE = 1 << 17;

// Shift_JIS bytes, low byte first, of every pair of rows and cells from
// 0x21 (EUC 0xA1) on; pairs outside JIS X 0208 are the code 0.
struct pair_table {
  static constexpr int SIDE = 0xFF - 0xA1 + 1;
  uint16_t pair[SIDE * SIDE];
  // The same by the two bytes of an EUC pair read as one little-endian number.
  uint16_t by_bytes[0x10000] = {};
  pair_table() {
    for (int c1 = 0; c1 < SIDE; ++c1) {
      for (int c2 = 0; c2 < SIDE; ++c2) {
        unsigned char out[2];
        jis_to_sjis(unsigned(c1 + 0x21), unsigned(c2 + 0x21), out);
        pair[c1 * SIDE + c2] = uint16_t(out[0] | out[1] << 8);
        by_bytes[(c2 + 0xA1) << 8 | (c1 + 0xA1)] = pair[c1 * SIDE + c2];
      }
    }
  }
};
const pair_table PAIRS;

inline unsigned char* put_pair(uint16_t sjis, unsigned char* o) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(o, &sjis, 2);
  } else {
    o[0] = static_cast<unsigned char>(sjis);
    o[1] = static_cast<unsigned char>(sjis >> 8);
  }
  return o + 2;
}

// The geta mark stands for a character Shift_JIS cannot write.
inline unsigned char* put_geta(unsigned char* o) {
  o[0] = 0x81;
  o[1] = 0xAC;
  return o + 2;
}

// A byte with nothing under way: the line end that becomes CR LF, TAB as
// four blanks, any other byte unchanged.
inline unsigned char* plain_byte(unsigned char c, int line_end, unsigned char* o) {
  if ((c == '\n' && line_end == EOL_LF) || (c == '\r' && line_end == EOL_CR)) {
    o[0] = '\r';
    o[1] = '\n';
    return o + 2;
  }
  if (c == '\t') {
    std::memcpy(o, "    ", 4);
    return o + 4;
  }
  *o = c;
  return o + 1;
}

// A character of the Windows-31J table: one byte, two, or a geta mark;
// without branches, since the three come mixed.
inline unsigned char* put_cp932(uint16_t s, unsigned char* o) {
  unsigned v = s != 0 ? s : 0x81AC;
  unsigned two = v > 0xFF;
  o[0] = static_cast<unsigned char>(two ? v >> 8 : v);
  o[1] = static_cast<unsigned char>(v);
  return o + 1 + two;
}

inline unsigned load_le16(const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
inline uint32_t load_le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t load8(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Set bits of a word, without the library call that std::popcount becomes
// on a machine not known to have the instruction.
inline int bit_count(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return int((x * 0x0101010101010101ull) >> 56);
}

// The mode after an escape sequence of n bytes (what followed ESC).
inline int sequence_mode(const char* sequence, size_t n, int mode) {
  if (n >= 2 && sequence[0] == '$') {
    char last = sequence[n - 1];
    if (last == 0x40 || last == 'B') return MODE_TWO_BYTE;
  }
  if (n >= 2 && sequence[0] == '(') {
    char next = sequence[1];
    if (next == 'B' || next == 'H' || next == 'J') return MODE_ONE_BYTE;
  }
  return mode;
}

}  // namespace

int class_code(int classes) {
  if (classes & CLASS_C1) return CODE_SJIS;
  if (classes & CLASS_A1) return CODE_EUC;
  return CODE_JIS;
}

namespace {

// A chunk with a CR, or after one: its line ends other than LFs counted in
// cr_ends, and the kind of its last one in last_kind.
inline void cr_chunk(bool& cr, uint64_t lf, uint64_t crs, int& last_kind, uint32_t& cr_ends) {
  uint64_t after_cr = (crs << 1) | uint64_t(cr);
  uint64_t cr_line = after_cr & ~(lf | crs);
  cr_ends += uint32_t(bit_count(cr_line));
  if (uint64_t line_ends = lf | cr_line) {
    uint64_t bit = uint64_t(1) << (63 - std::countl_zero(line_ends));
    last_kind = (cr_line & bit) ? EOL_CR : (after_cr & bit) ? EOL_CRLF : EOL_LF;
  }
  cr = (crs >> 63) != 0;
}

// code_scan::feed over the whole chunks at p, handing each chunk with its
// UTF-8 block test to check, when Utf8, on the same read; returns the bytes
// done. A line end is a LF, or a byte other than CR and LF after a CR; only
// chunks with a CR, or after one, need the masks.
template <bool Utf8, class Check>
size_t scan_chunks(code_scan& s, const unsigned char* p, size_t n, scan_path path, Check& check) {
  chunk_scan chunks(path);
  int last_kind = -1;
  uint32_t cr_ends = 0;
  bool cr = s.cr;  // kept here, since the check's steps may write memory
  size_t i = 0;
  for (; i + CHUNK <= n; i += CHUNK) {
    int owed = check.owed();
    uint64_t lf = 0, crs;
    bool any_lf = chunks.ends<Utf8>(p + i, owed, cr, lf, crs);
    check.settle(p + i, owed);
    if (!crs && !cr) {
      if (any_lf) last_kind = EOL_LF;
      continue;
    }
    cr_chunk(cr, lf, crs, last_kind, cr_ends);
  }
  s.count += uint32_t(chunks.lfs()) + cr_ends;
  s.classes |= chunks.classes();
  if (last_kind >= 0) s.kind = last_kind;
  s.cr = cr;
  return i;
}

// Text copied as it stands up to an ESC or TAB, 64 bytes at a time by the
// block tests of forms.
template <class Forms>
[[gnu::always_inline]] inline size_t plain_runs(const Forms& forms, const unsigned char* in,
                                                size_t i, size_t n, unsigned char*& w) {
  while (i + 160 <= n) {
    uint64_t stops;
    unsigned k = forms.plain_run(in + i, w, stops);
    i += k;
    if (k < 64) break;
  }
  return i;
}

#ifdef VELK_WIDE
bool wide_usable() {
  static const bool usable = __builtin_cpu_supports("avx2");
  return usable;
}

[[gnu::target("avx2")]] inline uint64_t mask64(__m256i a, __m256i b) {
  return uint64_t(unsigned(_mm256_movemask_epi8(a))) | uint64_t(unsigned(_mm256_movemask_epi8(b)))
                                                           << 32;
}

// A vector the compiler keeps as it is, not knowing its value: a constant
// made once before a loop, which it would otherwise build anew at each use
// inside.
template <class V>
[[gnu::target("avx2"), gnu::always_inline]] inline V opaque(V v) {
  __asm__("" : "+x"(v));
  return v;
}

// The constant vectors of the EUC-JP and JIS tests on 32-byte vectors.
struct wide_set {
  __m256i spread0, spread1, bits;  // wide_byte_masks
  __m256i half, c9f, c40;          // wide_sjis: first bytes
  __m256i cdf, cfe;                // wide_sjis: second bytes
  __m256i a1, ff;                  // wide_euc_outside
  __m256i stops;                   // wide_stops
};

[[gnu::target("avx2")]] inline wide_set wide_constants() {
  wide_set k;
  // Byte k of 64 takes byte k / 8 of a mask, which every 128-bit lane
  // holds at its start.
  static const unsigned char SPREAD[64] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
                                           2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3,
                                           4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5,
                                           6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7};
  k.spread0 = opaque(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(SPREAD)));
  k.spread1 = opaque(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(SPREAD + 32)));
  k.bits = opaque(_mm256_set1_epi64x(int64_t(0x8040201008040201ull)));
  k.half = opaque(_mm256_set1_epi8(0x60));
  k.c9f = opaque(_mm256_set1_epi8(char(0x9F)));
  k.c40 = opaque(_mm256_set1_epi8(0x40));
  k.cdf = opaque(_mm256_set1_epi8(char(0xDF)));
  k.cfe = opaque(_mm256_set1_epi8(char(0xFE)));
  k.a1 = opaque(_mm256_set1_epi8(char(0xA1)));
  k.ff = opaque(_mm256_set1_epi8(char(0xFF)));
  // ESC and TAB by their last four bits: the table's byte for them is
  // they, for the rest one above 0x7F, which no byte below 0x80 equals;
  // bytes above 0x7F look up 0.
  static const unsigned char STOPS[16] =
      {128, 128, 128, 128, 128, 128, 128, 128, 128, 9, 128, 27, 128, 128, 128, 128};
  k.stops = opaque(
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(STOPS))));
  return k;
}

// The bytes of a 64-bit mask as 64 bytes of all ones or zeros, in m0 and m1.
[[gnu::target("avx2")]] inline void wide_byte_masks(const wide_set& k, uint64_t m, __m256i& m0,
                                                    __m256i& m1) {
  __m256i all = _mm256_set1_epi64x(int64_t(m));
  __m256i x0 = _mm256_shuffle_epi8(all, k.spread0);
  __m256i x1 = _mm256_shuffle_epi8(all, k.spread1);
  m0 = _mm256_cmpeq_epi8(_mm256_and_si256(x0, k.bits), k.bits);
  m1 = _mm256_cmpeq_epi8(_mm256_and_si256(x1, k.bits), k.bits);
}

// Shift_JIS of 32 EUC bytes v above 0xA0: first bytes (first) by their own
// value, second bytes by theirs and the row of the byte before, odd where
// bit 7 of odd is set.
[[gnu::target("avx2")]] inline __m256i wide_sjis(const wide_set& k, __m256i v, __m256i odd,
                                                 __m256i first) {
  // First: (c1 - 0xA1) / 2 + 0x81, which is the rounded-up half + 0x30,
  // the average with 0x60; and 0x40 more above 0x9F (0x81 to 0xAF compare
  // as signed bytes in their order).
  __m256i s1 = _mm256_avg_epu8(v, k.half);
  s1 = _mm256_add_epi8(s1, _mm256_and_si256(_mm256_cmpgt_epi8(s1, k.c9f), k.c40));
  // Second: the cell - 2 after an even row; after an odd row 0x61 less,
  // one less than that above 0xDF.
  __m256i odd_step = _mm256_sub_epi8(k.c9f, _mm256_cmpgt_epi8(v, k.cdf));
  __m256i step = _mm256_blendv_epi8(k.cfe, odd_step, odd);
  return _mm256_blendv_epi8(_mm256_add_epi8(v, step), s1, first);
}

// The bytes above 0x7F among 64 that are no EUC-JP byte of a pair: 0x80 to
// 0xA0 and 0xFF.
[[gnu::target("avx2")]] inline __m256i wide_euc_outside(const wide_set& k, __m256i a, __m256i b) {
  // As signed bytes 0x80-0xA0 lie below 0xA1; no byte is above 0xFF.
  __m256i low = _mm256_cmpgt_epi8(k.a1, _mm256_min_epi8(a, b));
  __m256i top = _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), k.ff);
  return _mm256_or_si256(low, top);
}

// ESC and TAB among 32 bytes.
[[gnu::target("avx2")]] inline __m256i wide_stops(const wide_set& k, __m256i v) {
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(k.stops, v), v);
}

// The 32 bytes M places before those of t, before holding the 16 bytes
// before each 128-bit lane of t.
template <int M>
[[gnu::target("avx2")]] inline __m256i wide_back(__m256i t, __m256i before) {
  return _mm256_alignr_epi8(t, before, 16 - M);
}

// Line end K of wide_insert: the bytes from output offset q on, among the
// 64 at t0, t1 moved up K + 1, into o0, o1, and that offset into put0, put1.
template <int K>
[[gnu::target("avx2")]] inline void wide_insert_at(unsigned q, __m256i t0, __m256i t1,
                                                   __m256i before0, __m256i before1, __m256i& o0,
                                                   __m256i& o1, __m256i& put0, __m256i& put1) {
  static const unsigned char OFFSETS[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                            11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                            22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
  const __m256i at0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(OFFSETS));
  const __m256i at1 = _mm256_add_epi8(at0, _mm256_set1_epi8(32));
  const __m256i at = _mm256_set1_epi8(char(q));
  o0 = _mm256_blendv_epi8(o0, wide_back<K + 1>(t0, before0), _mm256_cmpgt_epi8(at0, at));
  o1 = _mm256_blendv_epi8(o1, wide_back<K + 1>(t1, before1), _mm256_cmpgt_epi8(at1, at));
  put0 = _mm256_or_si256(put0, _mm256_cmpeq_epi8(at0, at));
  put1 = _mm256_or_si256(put1, _mm256_cmpeq_epi8(at1, at));
}

// The 64 bytes t0, t1 at w, with N line ends put in as ins at the output
// offsets q (rising, the last below 64) and the bytes from each on moved up
// one more. Writes 64 + N bytes and returns w + taken + N.
template <int N>
[[gnu::target("avx2")]] inline unsigned char* wide_insert(__m256i t0, __m256i t1, const unsigned* q,
                                                          unsigned char ins, unsigned taken,
                                                          unsigned char* w) {
  static_assert(N >= 1 && N <= 3);
  // The 16 bytes before each lane: zeros before the first.
  const __m256i before0 = _mm256_permute2x128_si256(t0, t0, 0x08);
  const __m256i before1 = _mm256_permute2x128_si256(t1, t0, 0x03);
  __m256i o0 = t0, o1 = t1, put0 = _mm256_setzero_si256(), put1 = put0;
  wide_insert_at<0>(q[0], t0, t1, before0, before1, o0, o1, put0, put1);
  if constexpr (N > 1) wide_insert_at<1>(q[1], t0, t1, before0, before1, o0, o1, put0, put1);
  if constexpr (N > 2) wide_insert_at<2>(q[2], t0, t1, before0, before1, o0, o1, put0, put1);
  const __m256i put = _mm256_set1_epi8(char(ins));
  // The last N bytes past the 64, and then the 64 over the rest.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + 32 + N), t1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), _mm256_blendv_epi8(o0, put, put0));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + 32), _mm256_blendv_epi8(o1, put, put1));
  return w + taken + N;
}

// write_line_ends of the 64 bytes t0, t1 through memory, out of the way of
// the loops' registers.
[[gnu::target("avx2"), gnu::noinline]] unsigned char* wide_write_staged(__m256i t0, __m256i t1,
                                                                        unsigned taken,
                                                                        uint64_t ends,
                                                                        unsigned char* w) {
  alignas(32) unsigned char text[160];
  _mm256_store_si256(reinterpret_cast<__m256i*>(text), t0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(text + 32), t1);
  return write_line_ends(text, taken, ends, w);
}

// What write_line_ends writes for the 64 bytes t0, t1 with line ends Eol
// (none when 0): straight from the vectors for up to three line ends that
// leave the last byte put in inside the 64, else through memory. w needs
// room for 128 bytes past the end.
template <unsigned char Eol>
[[gnu::target("avx2")]] inline unsigned char* wide_write(__m256i t0, __m256i t1, unsigned taken,
                                                         uint64_t ends, unsigned char* w) {
  if (Eol == 0 || ends == 0) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), t0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + 32), t1);
    return w + taken;
  }
  // A LF moves up one with a CR put in its place; a CR keeps its place and
  // a LF goes in after it.
  constexpr unsigned after = Eol == '\r';
  constexpr unsigned char ins = Eol == '\r' ? '\n' : '\r';
  unsigned q[3];
  q[0] = unsigned(std::countr_zero(ends)) + after;
  uint64_t rest = ends & (ends - 1);
  if (rest == 0) {
    if (q[0] < 64) return wide_insert<1>(t0, t1, q, ins, taken, w);
  } else {
    q[1] = unsigned(std::countr_zero(rest)) + 1 + after;
    uint64_t more = rest & (rest - 1);
    if (more == 0) {
      if (q[1] < 64) return wide_insert<2>(t0, t1, q, ins, taken, w);
    } else if ((more & (more - 1)) == 0) {
      q[2] = unsigned(std::countr_zero(more)) + 2 + after;
      if (q[2] < 64) return wide_insert<3>(t0, t1, q, ins, taken, w);
    }
  }
  return wide_write_staged(t0, t1, taken, ends, w);
}

// JIS rows and cells (0x21 to 0x7E) among 32 bytes.
[[gnu::target("avx2")]] inline __m256i wide_cells(__m256i v) {
  __m256i d = _mm256_sub_epi8(v, _mm256_set1_epi8(0x21));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(0x5D)), d);
}

// The JIS block tests of block_test on 32-byte vectors with line ends Eol,
// for jis_runs inlined into a loop compiled for them.
template <unsigned char Eol>
struct wide_forms {
  wide_set k;

  [[gnu::target("avx2")]] unsigned plain_run(const unsigned char* p, unsigned char*& w,
                                             uint64_t& stops) const {
    __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    uint64_t stop = mask64(wide_stops(k, v0), wide_stops(k, v1));
    uint64_t ends = 0;
    if (Eol != 0) {
      __m256i e = _mm256_set1_epi8(char(Eol));
      ends = mask64(_mm256_cmpeq_epi8(v0, e), _mm256_cmpeq_epi8(v1, e));
    }
    stops = stop;
    unsigned taken = stop ? unsigned(std::countr_zero(stop)) : 64;
    w = wide_write<Eol>(v0, v1, taken, taken < 64 ? ends & ((uint64_t(1) << taken) - 1) : ends, w);
    return taken;
  }

  [[gnu::target("avx2")]] unsigned jis_pairs32(const unsigned char* p, unsigned char* w) const {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    uint32_t cells = uint32_t(_mm256_movemask_epi8(wide_cells(v)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), pairs(v));
    return ~cells ? unsigned(std::countr_zero(~cells)) : 32;
  }

 private:
  // Sixteen pairs of rows and cells into Shift_JIS, first bytes low in
  // each 16-bit lane.
  [[gnu::target("avx2")]] __m256i pairs(__m256i v) const {
    __m256i x = _mm256_or_si256(v, _mm256_set1_epi8(char(0x80)));
    // Bit 7 of each second byte is bit 0 of the first byte before it.
    return wide_sjis(k, x, _mm256_slli_epi16(x, 15), _mm256_set1_epi16(0x00FF));
  }
};

// plain_runs on 32-byte vectors with line ends Eol.
template <unsigned char Eol>
[[gnu::target("avx2")]] size_t wide_plain_runs(const unsigned char* in, size_t i, size_t n,
                                               unsigned char*& o) {
  const wide_forms<Eol> forms{wide_constants()};
  unsigned char* w = o;
  i = plain_runs(forms, in, i, n, w);
  o = w;
  return i;
}

// Blocks of 64 bytes of EUC-JP text as block_test::euc_block takes them,
// on 32-byte vectors: from a character's first byte at i, up to the first
// block that holds another byte. Returns where it stopped.
template <unsigned char Eol>
[[gnu::target("avx2")]] size_t wide_euc_run(const unsigned char* in, size_t i, size_t n,
                                            unsigned char*& o) {
  unsigned char* w = o;
  const __m256i eols = _mm256_set1_epi8(char(Eol));
  const wide_set k = wide_constants();
  while (i + 64 <= n) {
    __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32));
    __m256i odd = _mm256_or_si256(wide_euc_outside(k, v0, v1),
                                  _mm256_or_si256(wide_stops(k, v0), wide_stops(k, v1)));
    if (!_mm256_testz_si256(odd, odd)) break;
    uint64_t high = mask64(v0, v1);
    uint64_t first = first_pair_bytes(high);
    unsigned taken = euc_block_taken(high, first);
    if (taken == 0) break;
    // A last byte not taken is a first byte, and so no line end.
    uint64_t ends = 0;
    if (Eol != 0) ends = mask64(_mm256_cmpeq_epi8(v0, eols), _mm256_cmpeq_epi8(v1, eols));
    if (high) {
      // Bit 7 of each byte's odd is bit 0 of the byte before it.
      __m256i odd0 =
          _mm256_slli_epi16(_mm256_alignr_epi8(v0, _mm256_permute2x128_si256(v0, v0, 0x08), 15), 7);
      __m256i odd1 =
          _mm256_slli_epi16(_mm256_alignr_epi8(v1, _mm256_permute2x128_si256(v1, v0, 0x03), 15), 7);
      __m256i f0, f1;
      wide_byte_masks(k, first, f0, f1);
      __m256i s0 = wide_sjis(k, v0, odd0, f0);
      __m256i s1 = wide_sjis(k, v1, odd1, f1);
      // Bytes below 0x80 stay as they are.
      v0 = _mm256_blendv_epi8(v0, s0, v0);
      v1 = _mm256_blendv_epi8(v1, s1, v1);
    }
    w = wide_write<Eol>(v0, v1, taken, ends, w);
    i += taken;
  }
  o = w;
  return i;
}

size_t wide_euc_blocks(const unsigned char* in, size_t i, size_t n, unsigned char*& o,
                       unsigned char eol) {
  if (eol == '\n') return wide_euc_run<'\n'>(in, i, n, o);
  if (eol == '\r') return wide_euc_run<'\r'>(in, i, n, o);
  return wide_euc_run<0>(in, i, n, o);
}

// The EUC-JP block test of code_check::feed on 32-byte vectors: from i,
// the blocks of 64 whose bytes above 0x7F are pairs of 0xA1-0xFE, a pair
// cut by a block's end being the next block's. Returns where they end.
[[gnu::target("avx2")]] size_t wide_euc_checked(const unsigned char* p, size_t i, size_t n) {
  const wide_set k = wide_constants();
  while (i + 64 <= n) {
    __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    // A block of ASCII is taken whole.
    uint64_t high = mask64(v0, v1);
    if (high == 0) {
      i += 64;
      continue;
    }
    __m256i outside = wide_euc_outside(k, v0, v1);
    if (!_mm256_testz_si256(outside, outside)) break;
    unsigned taken = euc_block_taken(high, first_pair_bytes(high));
    if (taken == 0) break;
    i += taken;
  }
  return i;
}

// The classes of bytes whose greatest lanes are top and whose least lanes
// less 0x81 are bottom.
[[gnu::target("avx2")]] inline int wide_classes(__m256i top, __m256i bottom) {
  alignas(32) unsigned char hi[32], lo[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(hi), top);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lo), bottom);
  return lane_classes(hi, lo, 32);
}

[[gnu::target("avx2")]] inline bool wide_differ(__m256i a, __m256i b) {
  __m256i d = _mm256_xor_si256(a, b);
  return !_mm256_testz_si256(d, d);
}

// scan_chunks on 32-byte vectors, the same answers by the same steps.
template <bool Utf8, class Check>
[[gnu::target("avx2")]] size_t wide_chunks(code_scan& s, const unsigned char* p, size_t n,
                                           Check& check) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lfs = _mm256_set1_epi8('\n');
  const __m256i crs = _mm256_set1_epi8('\r');
  // 0x81-0x9F plus 0x7F are 0-0x1E, every other byte is above.
  const __m256i shift = _mm256_set1_epi8(0x7F);
  // The odd bytes of utf8_masks64 by their high and low halves of four bits:
  // 0xC0-0xC1 bit 0, 0xE0 and 0xED bit 1, 0xF0-0xFF bit 2.
  static const char HIGH_HALF[] = "\0\0\0\0\0\0\0\0\0\0\0\0\1\0\2\4";
  static const char LOW_HALF[] = "\7\5\4\4\4\4\4\4\4\4\4\4\4\6\4\4";
  const __m256i odd_high = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(HIGH_HALF)));
  const __m256i odd_low = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(LOW_HALF)));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i top = zero, bottom = _mm256_set1_epi8(char(0xFF));
  __m256i lf_lanes = zero, lf_sums = zero;
  int lf_chunks = 0;
  const int all = CLASS_HIGH | CLASS_C1 | CLASS_A1;
  int classes = 0;
  bool classes_open = (s.classes & all) != all;
  int last_kind = -1;
  uint32_t cr_ends = 0;
  bool cr = s.cr;  // kept here, since the check's steps may write memory
  // A LF since the last chunk with a CR, or after one, makes the kind LF:
  // the LF lanes as they stood after it, and whether the lanes have been
  // added up with more LFs since.
  __m256i lf_mark = zero;
  bool lf_since = false;
  size_t i = 0;
  for (; i + CHUNK <= n; i += CHUNK) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    __m256i la = _mm256_cmpeq_epi8(a, lfs), lb = _mm256_cmpeq_epi8(b, lfs);
    __m256i ca = _mm256_cmpeq_epi8(a, crs), cb = _mm256_cmpeq_epi8(b, crs);
    lf_lanes = _mm256_sub_epi8(_mm256_sub_epi8(lf_lanes, la), lb);
    if (classes_open) {
      top = _mm256_max_epu8(top, _mm256_max_epu8(a, b));
      bottom = _mm256_min_epu8(
          bottom,
          _mm256_min_epu8(_mm256_add_epi8(a, shift), _mm256_add_epi8(b, shift)));
    }
    // Each lane counts at most 2 a chunk: added up before it can pass 255.
    if (++lf_chunks == 127) {
      lf_since = lf_since || wide_differ(lf_lanes, lf_mark);
      lf_sums = _mm256_add_epi64(lf_sums, _mm256_sad_epu8(lf_lanes, zero));
      lf_lanes = zero;
      lf_mark = zero;
      lf_chunks = 0;
      if (classes_open) classes_open = ((classes = wide_classes(top, bottom)) | s.classes) != all;
    }
    int owed = check.owed();
    if (Utf8 && owed >= 0) {
      // As signed bytes 0x80-0xBF lie below -64, 0xE0-0xFF above -33.
      const __m256i c0 = _mm256_set1_epi8(char(0xC0)), df = _mm256_set1_epi8(char(0xDF));
      uint64_t high = mask64(a, b);
      uint64_t cont = mask64(_mm256_cmpgt_epi8(c0, a), _mm256_cmpgt_epi8(c0, b));
      uint64_t three = high & mask64(_mm256_cmpgt_epi8(a, df), _mm256_cmpgt_epi8(b, df));
      __m256i odd_a = _mm256_and_si256(
          _mm256_shuffle_epi8(odd_high, _mm256_and_si256(_mm256_srli_epi16(a, 4), nibble)),
          _mm256_shuffle_epi8(odd_low, _mm256_and_si256(a, nibble)));
      __m256i odd_b = _mm256_and_si256(
          _mm256_shuffle_epi8(odd_high, _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble)),
          _mm256_shuffle_epi8(odd_low, _mm256_and_si256(b, nibble)));
      __m256i odd = _mm256_or_si256(odd_a, odd_b);
      if (!utf8_masks64(high, cont, three, !_mm256_testz_si256(odd, odd), owed)) owed = -1;
    }
    check.settle(p + i, owed);
    __m256i any_cr = _mm256_or_si256(ca, cb);
    if (_mm256_testz_si256(any_cr, any_cr) && !cr) continue;
    // This chunk's own LFs, counted in the lanes already, are also its
    // line ends, which decide the kind after them.
    if (lf_since || wide_differ(lf_lanes, lf_mark)) last_kind = EOL_LF;
    cr_chunk(cr, mask64(la, lb), mask64(ca, cb), last_kind, cr_ends);
    lf_mark = lf_lanes;
    lf_since = false;
  }
  if (lf_since || wide_differ(lf_lanes, lf_mark)) last_kind = EOL_LF;
  lf_sums = _mm256_add_epi64(lf_sums, _mm256_sad_epu8(lf_lanes, zero));
  alignas(32) uint64_t sums[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums), lf_sums);
  s.count += uint32_t(sums[0] + sums[1] + sums[2] + sums[3]) + cr_ends;
  s.classes |= classes_open ? wide_classes(top, bottom) : classes;
  if (last_kind >= 0) s.kind = last_kind;
  s.cr = cr;
  return i;
}
#endif

// The whole chunks by the form path names.
template <bool Utf8, class Check>
size_t feed_chunks(code_scan& s, const unsigned char* p, size_t n, scan_path path, Check& check) {
#ifdef VELK_WIDE
  if (path == PATH_WIDE && wide_usable()) return wide_chunks<Utf8>(s, p, n, check);
#endif
  return scan_chunks<Utf8>(s, p, n, path, check);
}

struct no_check {
  int owed() const { return -1; }
  void settle(const unsigned char*, int) {}
};

}  // namespace

void code_scan::feed(const unsigned char* p, size_t n, scan_path path) {
  size_t i = 0;
  no_check none;
  if (path != PATH_STEPS) i = feed_chunks<false>(*this, p, n, path, none);
  for (; i < n; ++i) {
    unsigned char c = p[i];
    classes |= byte_classes(c);
    if (c == '\r') {
      cr = true;
    } else if (cr) {
      kind = c == '\n' ? EOL_CRLF : EOL_CR;
      cr = false;
      ++count;
    } else if (c == '\n') {
      kind = EOL_LF;
      ++count;
    }
  }
}

bool code_check::feed(const unsigned char* p, size_t n) {
  size_t i = 0;
  size_t steps_until = 0;  // the byte steps run to here before the next block test
  while (ok_ && i < n) {
    // Whole blocks of the commonest UTF-8 while a character under way, if
    // any, takes any continuation bytes.
    if (code_ == CODE_UTF8 && path_ != PATH_STEPS && i >= steps_until && need_ <= 2 &&
        (need_ == 0 || state_ == 0x80BF)) {
      int owed = need_;
      while (i + 64 <= n && utf8_common64(p + i, owed, path_)) i += 64;
      need_ = owed;
      if (owed > 0) state_ = 0x80BF;
      if (i == n) break;
      steps_until = i + 64;
    }
    // Whole blocks of ASCII and EUC pairs of 0xA1-0xFE; a pair cut by the
    // block's end is the next block's.
    if (code_ == CODE_EUC && path_ != PATH_STEPS && i >= steps_until && need_ == 0) {
#ifdef VELK_WIDE
      if (path_ == PATH_WIDE && wide_usable()) i = wide_euc_checked(p, i, n);
#endif
      while (i + 64 <= n) {
        bool odd;
        uint64_t high = euc_high64(p + i, path_, odd);
        unsigned taken = odd ? 0 : euc_block_taken(high, first_pair_bytes(high));
        if (taken == 0) break;
        i += taken;
      }
      if (i == n) break;
      steps_until = i + 64;
    }
    // Runs of ASCII sixteen and eight bytes at a time.
    if (need_ == 0) {
      while (i + 16 <= n && !((load8(p + i) | load8(p + i + 8)) & 0x8080808080808080ull)) i += 16;
      while (i + 8 <= n && !(load8(p + i) & 0x8080808080808080ull)) i += 8;
      if (i == n) break;
    }
    // Whole three-byte UTF-8 characters of the common leads, and EUC pairs.
    if (need_ == 0 && code_ == CODE_UTF8) {
      // Leads E1-EC and EE-EF take any two continuation bytes.
      while (i + 3 <= n && p[i] - 0xE1u < 0x0Fu && p[i] != 0xED && (p[i + 1] & 0xC0) == 0x80 &&
             (p[i + 2] & 0xC0) == 0x80) {
        i += 3;
      }
      if (i == n) break;
    }
    if (need_ == 0 && code_ == CODE_EUC) {
      while (i + 2 <= n && p[i] - 0xA1u < 0x5Eu && p[i + 1] - 0xA1u < 0x5Eu) i += 2;
      if (i == n) break;
    }
    unsigned c = p[i++];
    if (need_ > 0) {
      unsigned lower = unsigned(state_) >> 8, upper = unsigned(state_) & 0xFF;
      // A Shift_JIS second byte is never 0x7F.
      if (c < lower || c > upper || (code_ == CODE_SJIS && c == 0x7F)) {
        ok_ = false;
        break;
      }
      if (--need_ > 0 && code_ == CODE_UTF8) state_ = 0x80BF;
      continue;
    }
    if (c < 0x80) continue;
    if (code_ == CODE_UTF8) {
      if (c >= 0xC2 && c <= 0xDF) {
        need_ = 1, state_ = 0x80BF;
      } else if (c >= 0xE0 && c <= 0xEF) {
        need_ = 2, state_ = c == 0xE0 ? 0xA0BF : c == 0xED ? 0x809F : 0x80BF;
      } else if (c >= 0xF0 && c <= 0xF4) {
        need_ = 3, state_ = c == 0xF0 ? 0x90BF : c == 0xF4 ? 0x808F : 0x80BF;
      } else {
        ok_ = false;
      }
    } else if (code_ == CODE_EUC) {
      if (c >= 0xA1 && c <= 0xFE) {
        need_ = 1, state_ = 0xA1FE;
      } else if (c == 0x8E) {
        need_ = 1, state_ = 0xA1DF;
      } else if (c == 0x8F) {
        need_ = 2, state_ = 0xA1FE;
      } else {
        ok_ = false;
      }
    } else if (code_ == CODE_SJIS) {
      if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
        need_ = 1, state_ = 0x40FC;
      } else if (!(c >= 0xA1 && c <= 0xDF)) {
        ok_ = false;
      }
    } else {
      ok_ = false;  // JIS has no byte above 0x7F
    }
  }
  return ok_;
}

bool code_check::feed_scanning(code_scan& scan, const unsigned char* p, size_t n) {
  if (code_ != CODE_UTF8 || path_ == PATH_STEPS) {
    scan.feed(p, n, path_);
    return feed(p, n);
  }
  // Each chunk takes the block test while the character under way, if
  // any, takes any continuation bytes; the byte steps decide the others.
  // The state is copied out while the block tests hold, so that it stays
  // in registers.
  struct {
    code_check& c;
    int need;
    bool idle;  // need is 0, or its bytes take any continuation bytes
    int owed() const { return idle ? need : -1; }
    void settle(const unsigned char* chunk, int owed) {
      if (owed >= 0) {
        need = owed;
        return;
      }
      if (idle) store();
      if (c.ok_) c.feed(chunk, CHUNK);
      need = c.need_;
      idle = c.ok_ && c.need_ <= 2 && (c.need_ == 0 || c.state_ == 0x80BF);
    }
    void store() {
      c.need_ = need;
      if (need > 0) c.state_ = 0x80BF;
    }
  } check{*this, need_, ok_ && need_ <= 2 && (need_ == 0 || state_ == 0x80BF)};
  size_t i = feed_chunks<true>(scan, p, n, path_, check);
  if (check.idle) check.store();
  scan.feed(p + i, n - i, path_);
  if (ok_ && i < n) feed(p + i, n - i);
  return ok_;
}

code_converter::code_converter(int code, int line_end, scan_path path)
    : code_(code),
      line_end_(line_end),
      // The wide form runs where it has a block test of its own, the
      // vector form elsewhere.
      path_(path == PATH_WIDE ? PATH_VECTOR : path),
      wide_(path == PATH_WIDE) {
  for (int c = 0; c < 256; ++c) plain_[c] = true;
  plain_[ESC] = false;
  plain_['\t'] = false;
  if (line_end == EOL_LF) plain_['\n'] = false;
  if (line_end == EOL_CR) plain_['\r'] = false;
  if (code == CODE_EUC) {
    for (int c = 0xA1; c < 256; ++c) plain_[c] = false;
    plain_[0x8E] = plain_[0x8F] = false;
  }
  if (code == CODE_UTF8) {
    for (int c = 0x80; c < 256; ++c) plain_[c] = false;
  }
  stops_.eol = line_end == EOL_LF ? '\n' : line_end == EOL_CR ? '\r' : 0;
  stops_.high = code == CODE_EUC || code == CODE_UTF8;
  bom_ = code == CODE_UTF8;
}


unsigned char* code_converter::utf8_char(uint32_t point, unsigned char* o) {
  if (bom_) {
    bom_ = false;
    if (point == 0xFEFF) return o;
  }
  return put_cp932(point < 0x10000 ? CP932_CODES[point] : 0, o);
}

unsigned char* code_converter::step(unsigned char c, unsigned char* o) {
  if (need_ > 0 && (c < lower_ || c > upper_)) {
    // A UTF-8 sequence cut short is one invalid one; c starts afresh.
    need_ = 0;
    lower_ = 0x80;
    upper_ = 0xBF;
    bom_ = false;
    o = put_geta(o);
  }
  if (c == ESC) {
    escape_ = true;
    collected_ = 0;
    bom_ = false;
    pending_ = -1;  // a first byte cut off by a sequence stands alone
    return o;
  }
  if (escape_) {
    escape_ = false;
    if (c == '(' || c == '$') {
      sequence_[0] = char(c);
      collected_ = 1;
    }
    return o;
  }
  if (collected_ > 0) {
    sequence_[collected_++] = char(c);
    // ESC $ ( takes one more byte, as in ESC $ ( D.
    bool more = sequence_[0] == '$' && collected_ == 2 && c == '(';
    if (!more) {
      sequence_[collected_] = '\0';
      mode_ = sequence_mode(sequence_, size_t(collected_), mode_);
      collected_ = 0;
    }
    return o;
  }
  if (code_ == CODE_UTF8) {
    // The escape sequences are dropped as in every code; the mode they set
    // means nothing here.
    if (need_ > 0) {
      lower_ = 0x80;
      upper_ = 0xBF;
      point_ = point_ << 6 | (c & 0x3F);
      return --need_ == 0 ? utf8_char(point_, o) : o;
    }
    if (c != 0xEF) bom_ = false;
    if (c < 0x80) return plain_byte(c, line_end_, o);
    if (c >= 0xC2 && c <= 0xDF) {
      need_ = 1;
      point_ = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need_ = 2;
      point_ = c & 0x0F;
      if (c == 0xE0) lower_ = 0xA0;
      if (c == 0xED) upper_ = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need_ = 3;
      point_ = c & 0x07;
      if (c == 0xF0) lower_ = 0x90;
      if (c == 0xF4) upper_ = 0x8F;
    } else {
      o = put_geta(o);
    }
    return o;
  }
  if (extra_ > 0) {
    // An EUC 0x8E pair is one half-width katakana; a 0x8F triple (JIS X
    // 0212) has no Shift_JIS form. A sequence cut short is one geta mark,
    // and the byte that cut it is taken afresh.
    if (kana_) {
      extra_ = 0;
      if (c >= 0xA1 && c <= 0xDF) {
        *o++ = c;
        return o;
      }
      o = put_geta(o);
    } else if (c > 0xA0) {
      return --extra_ > 0 ? o : put_geta(o);
    } else {
      extra_ = 0;
      o = put_geta(o);
    }
  }
  if (pending_ >= 0) {
    unsigned first = unsigned(pending_);
    pending_ = -1;
    // A first byte without a valid second is dropped, and c is taken on its
    // own: a line end is never swallowed into a character.
    if (code_ == CODE_EUC) {
      if (c > 0xA0) {
        jis_to_sjis((first - 0x80) & 0xFF, (c - 0x80) & 0xFF, o);
        return o + 2;
      }
    } else if (code_ == CODE_JIS) {
      if (c >= 0x21 && c <= 0x7E) {
        jis_to_sjis(first, c, o);
        return o + 2;
      }
    } else {
      *o++ = static_cast<unsigned char>(first);
      *o++ = c;
      mode_ = MODE_ONE_BYTE;
      return o;
    }
  }
  if ((mode_ == MODE_TWO_BYTE && c >= 0x21 && c <= 0x7E) || (code_ == CODE_EUC && c > 0xA0)) {
    pending_ = c;
    return o;
  }
  if (code_ == CODE_EUC && (c == 0x8E || c == 0x8F)) {
    kana_ = c == 0x8E;
    extra_ = kana_ ? 1 : 2;
    return o;
  }
  return plain_byte(c, line_end_, o);
}

namespace {

// The blocks of the forms for any processor, each loop a call of its own,
// out of the way of the registers of the loops that run where they do not.
[[gnu::noinline]] size_t euc_blocks(const block_test& test, const unsigned char* in, size_t i,
                                    size_t n, unsigned char*& w) {
  while (i + 64 <= n) {
    unsigned k = test.euc_block(in + i, w);
    if (k == 0) break;
    i += k;
  }
  return i;
}

[[gnu::noinline]] size_t plain_blocks(const block_test& test, const unsigned char* in, size_t i,
                                      size_t n, unsigned char*& w) {
  return plain_runs(test, in, i, n, w);
}

}  // namespace

// With nothing under way: runs of bytes copied unchanged, line ends and
// TABs, EUC pairs and whole UTF-8 characters, up to the first byte that
// needs the steps. Members are read into locals, since stores through the
// output may alias them.
size_t code_converter::run_idle(const unsigned char* in, size_t i, size_t n, unsigned char*& o) {
  unsigned char* w = o;
  const bool* plain = plain_;
  const block_test test(stops_, path_);
  const int code = code_;
  const int line_end = line_end_;
  const uint16_t* cp932 = CP932_CODES;
  // Blocks of EUC-JP text are tried again only past the one that failed.
  size_t blocks_from = i;
  for (;;) {
    if (code == CODE_EUC && i >= blocks_from) {
      bool wide = false;
#ifdef VELK_WIDE
      wide = wide_ && wide_usable();
      if (wide) i = wide_euc_blocks(in, i, n, w, stops_.eol);
#endif
      if (!wide) i = euc_blocks(test, in, i, n, w);
      blocks_from = i + 64;
    } else if (code == CODE_SJIS && i >= blocks_from) {
      // Shift_JIS is copied as it stands up to an ESC or TAB.
      bool wide = false;
#ifdef VELK_WIDE
      wide = wide_ && wide_usable();
      if (wide)
        i = stops_.eol == '\n'   ? wide_plain_runs<'\n'>(in, i, n, w)
            : stops_.eol == '\r' ? wide_plain_runs<'\r'>(in, i, n, w)
                                 : wide_plain_runs<0>(in, i, n, w);
#endif
      if (!wide) i = plain_blocks(test, in, i, n, w);
      blocks_from = i + 1;
    }
    if (i + 16 <= n) {
      unsigned k = test.first_stop(in + i);
      std::memcpy(w, in + i, 16);
      w += k;
      i += k;
      if (k == 16) continue;
    } else {
      while (i < n && plain[in[i]]) *w++ = in[i++];
      if (i == n) break;
    }
    unsigned c = in[i];
    if (c < 0x80) {
      if (c == ESC) break;
      w = plain_byte(static_cast<unsigned char>(c), line_end, w);
      ++i;
      continue;
    }
    size_t from = i;
    if (code == CODE_EUC) {
      // Pairs whose both bytes are above 0xA0, eight at a time first.
      const uint16_t* by_bytes = PAIRS.by_bytes;
      while (i + 16 <= n) {
        if (!test.euc_pairs(in + i, w)) {
          if (!test.all_above_a0(in + i)) break;
          for (int k = 0; k < 16; k += 2) w = put_pair(by_bytes[load_le16(in + i + k)], w);
        } else {
          w += 16;
        }
        i += 16;
      }
      while (i + 1 < n) {
        unsigned a = in[i] - 0xA1u, b = in[i + 1] - 0xA1u;
        if (a >= unsigned(pair_table::SIDE) || b >= unsigned(pair_table::SIDE)) break;
        w = put_pair(by_bytes[load_le16(in + i)], w);
        i += 2;
      }
    } else if (code == CODE_UTF8) {
      // Two- and three-byte characters that need no range check beyond
      // their continuation bytes: those of three bytes by one load first.
      while (i + 4 <= n) {
        uint32_t x = load_le32(in + i);
        unsigned a = x & 0xFF;
        if ((x & 0xC0C000) != 0x808000 || a - 0xE1u >= 0x0Fu || a == 0xED) break;
        w = put_cp932(cp932[(a & 0x0F) << 12 | (x >> 2 & 0x0FC0) | (x >> 16 & 0x3F)], w);
        i += 3;
      }
      while (i + 1 < n) {
        unsigned a = in[i], b1 = in[i + 1];
        if ((b1 & 0xC0) != 0x80) break;
        if (a >= 0xE1 && a <= 0xEF && a != 0xED) {
          if (i + 2 >= n || (in[i + 2] & 0xC0) != 0x80) break;
          w = put_cp932(cp932[(a & 0x0F) << 12 | (b1 & 0x3F) << 6 | (in[i + 2] & 0x3F)], w);
          i += 3;
        } else if (a >= 0xC2 && a <= 0xDF) {
          w = put_cp932(cp932[(a & 0x1F) << 6 | (b1 & 0x3F)], w);
          i += 2;
        } else {
          break;
        }
      }
    }
    if (i == from) break;
  }
  o = w;
  return i;
}

// JIS pairs in two-byte mode whose both bytes are rows and cells.
[[gnu::always_inline]] inline size_t code_converter::jis_pairs(const unsigned char* in, size_t i,
                                                               size_t n, unsigned char*& o) {
  unsigned char* w = o;
  const block_test test(stops_, path_);
  while (i + 16 <= n) {
    unsigned k = test.jis_pairs(in + i, w);
    w += k;
    i += k;
    if (k < 16) break;
  }
  const uint16_t* t = PAIRS.by_bytes;
  while (i + 1 < n) {
    unsigned a = in[i] - 0x21u, b = in[i + 1] - 0x21u;
    if (a >= 94 || b >= 94) break;
    w = put_pair(t[load_le16(in + i) | 0x8080], w);
    i += 2;
  }
  o = w;
  return i;
}

// An escape sequence of three bytes at p taken at once, by the steps' rule:
// false when the steps must take it byte by byte.
inline bool whole_sequence(const unsigned char* p, int& mode) {
  char sequence[2] = {char(p[1]), char(p[2])};
  // An ESC as the third byte starts a sequence of its own; ESC $ ( takes
  // a fourth.
  if ((sequence[0] != '(' && sequence[0] != '$') || sequence[1] == char(ESC) ||
      (sequence[0] == '$' && sequence[1] == '('))
    return false;
  mode = sequence_mode(sequence, 2, mode);
  return true;
}

// JIS with nothing pending in mode: runs of one-byte text and of pairs, 64
// and 32 bytes at a time whatever their length, and the sequences between
// them, up to the first byte that needs the steps; by the block tests of
// forms.
template <class Forms>
[[gnu::always_inline]] inline size_t jis_runs(const Forms& forms, const unsigned char* in, size_t i,
                                              size_t n, unsigned char*& w, int& mode) {
  while (i + 160 <= n) {
    // Each look waits for where the last one ended: the bytes ahead are
    // asked for early.
    __builtin_prefetch(in + i + 640);
    if (mode == MODE_TWO_BYTE) {
      unsigned k = forms.jis_pairs32(in + i, w);
      unsigned pairs = k & ~1u;
      w += pairs;
      i += pairs;
      if (k == 32) continue;
      if (k != pairs) break;  // a first byte without its second
      if (in[i] != ESC || !whole_sequence(in + i, mode)) break;
      i += 3;
      continue;
    }
    uint64_t stops;
    unsigned k = forms.plain_run(in + i, w, stops);
    i += k;
    if (k == 64) continue;
    if (in[i] != ESC || !whole_sequence(in + i, mode)) break;
    i += 3;
    // The pairs after a sequence up to the next ESC, when the same look
    // found it, so that the next look need not wait for them.
    unsigned from = k + 3;
    if (mode != MODE_TWO_BYTE || from >= 64) continue;
    uint64_t rest = stops >> from;
    unsigned pairs = unsigned(std::countr_zero(rest));
    if (rest == 0 || (pairs & 1) || in[i + pairs] != ESC) continue;
    // Every byte before it must be a row or cell.
    unsigned cells = forms.jis_pairs32(in + i, w);
    if (pairs > 32 && cells == 32) cells += forms.jis_pairs32(in + i + 32, w + 32);
    if (cells < pairs) continue;
    w += pairs;
    i += pairs;
    if (!whole_sequence(in + i, mode)) break;
    i += 3;
  }
  return i;
}

#ifdef VELK_WIDE
// jis_runs on 32-byte vectors with line ends Eol.
template <unsigned char Eol>
[[gnu::target("avx2")]] size_t wide_jis_runs(const unsigned char* in, size_t i, size_t n,
                                             unsigned char*& w, int& mode) {
  const wide_forms<Eol> forms{wide_constants()};
  // Locals, since stores through the output may alias what the references
  // name.
  unsigned char* out = w;
  int now = mode;
  i = jis_runs(forms, in, i, n, out, now);
  w = out;
  mode = now;
  return i;
}
#endif

size_t code_converter::jis_text(const unsigned char* in, size_t i, size_t n, unsigned char*& o) {
  int mode = mode_;
#ifdef VELK_WIDE
  if (wide_ && wide_usable()) {
    i = stops_.eol == '\n'   ? wide_jis_runs<'\n'>(in, i, n, o, mode)
        : stops_.eol == '\r' ? wide_jis_runs<'\r'>(in, i, n, o, mode)
                             : wide_jis_runs<0>(in, i, n, o, mode);
    mode_ = mode;
    return i;
  }
#endif
  i = jis_runs(block_test(stops_, path_), in, i, n, o, mode);
  mode_ = mode;
  return i;
}

size_t code_converter::run(const unsigned char* in, size_t n, unsigned char* out) {
  unsigned char* o = out;
  size_t i = 0;
  // The runs of JIS text are tried again past the byte that ended them.
  size_t runs_from = 0;
  while (i < n) {
    if (path_ != PATH_STEPS) {
      if (code_ == CODE_JIS && i >= runs_from && pending_ < 0 && !escape_ && collected_ == 0) {
        i = jis_text(in, i, n, o);
        runs_from = i + 1;
        if (i == n) break;
      }
      if (idle()) {
        i = run_idle(in, i, n, o);
        if (i == n) break;
      } else if (code_ == CODE_JIS && mode_ == MODE_TWO_BYTE && pending_ < 0 && !escape_ &&
                 collected_ == 0) {
        // The pairs end at a byte that is no pair's, so the steps go on there.
        i = jis_pairs(in, i, n, o);
        if (i == n) break;
      }
      // A whole three-byte escape sequence at once.
      if (in[i] == ESC && i + 2 < n && code_ != CODE_UTF8 && !escape_ && collected_ == 0 &&
          whole_sequence(in + i, mode_)) {
        pending_ = -1;  // as the steps do at an ESC
        i += 3;
        continue;
      }
    }
    o = step(in[i++], o);
  }
  return size_t(o - out);
}

size_t code_converter::finish(unsigned char* out) {
  // A UTF-8 sequence cut by the end is one invalid sequence; an unfinished
  // pair of the other codes is not written.
  if (code_ == CODE_UTF8 && need_ > 0) {
    need_ = 0;
    put_geta(out);
    return 2;
  }
  return 0;
}

int escape_mode(const char* sequence, int mode) {
  return sequence_mode(sequence, std::strlen(sequence), mode);
}

namespace {

// Whether the whole file is well formed in code, read again.
bool file_fits(const char* path, int code) {
  file_blocks in;
  if (!in.open(path)) return false;
  code_check check(code);
  size_t n;
  while (const unsigned char* p = in.next(n))
    if (!check.feed(p, n)) return false;
  return !in.error() && check.finish();
}

}  // namespace

bool code_detect(const char* path, code_info& info) {
  file_blocks in;
  if (!in.open(path)) {
    file_error(FE_OPEN, path);
    return false;
  }
  code_scan scan;
  unsigned char head[LABEL_SPAN];
  size_t head_length = 0;
  scan_path fast = PATH_WIDE;
  // UTF-8 is checked on the same read while it may still be UTF-8: other
  // codes fail it within their first bytes above 0x7F.
  bool automatic = settings.kanji_code == 0;
  code_check utf8(CODE_UTF8, fast);
  bool utf8_open = automatic;
  // So are EUC-JP and Shift_JIS when a label names them and the first
  // read holds all the bytes labels are looked for in; otherwise they are
  // read again if it comes to them.
  const int LABELED[2] = {CODE_EUC, CODE_SJIS};
  code_check labeled[2] = {code_check(CODE_EUC, fast), code_check(CODE_SJIS, fast)};
  bool label_read[2] = {false, false}, label_open[2] = {false, false};
  bool first_read = true;
  size_t n;
  while (const unsigned char* p = in.next(n)) {
    if (head_length < LABEL_SPAN) {
      size_t k = n < LABEL_SPAN - head_length ? n : LABEL_SPAN - head_length;
      std::memcpy(head + head_length, p, k);
      head_length += k;
    }
    if (first_read && automatic && head_length == LABEL_SPAN) {
      int codes[8];
      int k = charset_labels(head, head_length, codes, 8);
      for (int j = 0; j < k; ++j)
        for (int c = 0; c < 2; ++c)
          if (codes[j] == LABELED[c]) label_read[c] = label_open[c] = true;
    }
    first_read = false;
    // In pieces that stay in the cache for the second look.
    for (size_t at = 0; at < n; at += IN_SIZE) {
      size_t k = n - at < IN_SIZE ? n - at : IN_SIZE;
      for (int c = 0; c < 2; ++c)
        if (label_open[c]) label_open[c] = labeled[c].feed(p + at, k);
      // Pieces before the first byte above 0x7F are ASCII, and so UTF-8.
      if (utf8_open && (scan.classes & CLASS_HIGH)) {
        utf8_open = utf8.feed_scanning(scan, p + at, k);
      } else {
        scan.feed(p + at, k, fast);
        if (utf8_open && (scan.classes & CLASS_HIGH)) utf8_open = utf8.feed(p + at, k);
      }
    }
  }
  bool read_failed = in.error();
  // A CR that ends the file has no byte after it to settle its kind: it
  // counts as no line end and leaves the kind of the line end before it.
  in.close();
  int code;
  if (!automatic) {
    code = settings.kanji_code;
  } else {
    signed char known[5] = {-1, -1, -1, -1, -1};
    if (!read_failed) {
      known[CODE_UTF8] = utf8_open && utf8.finish() ? 1 : 0;
      for (int c = 0; c < 2; ++c)
        if (label_read[c]) known[LABELED[c]] = label_open[c] && labeled[c].finish() ? 1 : 0;
    }
    code = choose_code(scan.classes, head, head_length, [&](int c) {
      if (known[c] < 0) known[c] = file_fits(path, c) ? 1 : 0;
      return known[c] == 1;
    });
  }
  info.code = code;
  info.line_end = scan.kind;
  info.line_ends = scan.count;
  return true;
}

bool code_convert(const char* source, const char* destination, int code, int line_end) {
  file_blocks in;
  if (!in.open(source)) {
    file_error(FE_OPEN, source);
    return false;
  }
  file out;
  if (!out.open(destination, "ab")) {
    file_error(FE_APPEND, destination);
    return false;
  }
  std::unique_ptr<unsigned char[]> obuf(
      new (std::nothrow) unsigned char[code_converter::out_size(IN_SIZE)]);
  std::unique_ptr<code_converter> state(new (std::nothrow)
                                            code_converter(code, line_end, PATH_WIDE));
  if (!obuf || !state) {
    report_no_memory(source);
    return false;
  }
  size_t n;
  bool ok = true;
  // Each block in pieces the output buffer takes.
  const unsigned char* p;
  while (ok && (p = in.next(n)) != nullptr) {
    for (size_t at = 0; at < n; at += IN_SIZE) {
      size_t k = n - at < IN_SIZE ? n - at : IN_SIZE;
      size_t m = state->run(p + at, k, obuf.get());
      if (m > 0 && out.write(obuf.get(), m) != m) {
        ok = false;
        break;
      }
    }
  }
  if (ok) {
    size_t m = state->finish(obuf.get());
    if (m > 0 && out.write(obuf.get(), m) != m) ok = false;
  }
  if (ok && !out.flush()) ok = false;
  // Nor may a source that could not be read to its end.
  bool read_whole = !in.error();
  out.close();
  in.close();
  if (ok && !read_whole) {
    file_error(FE_OPEN, source);
    return false;
  }
  // A full disk must not pass for a finished copy.
  if (!ok) {
    file_error(FE_WRITE, destination);
    return false;
  }
  return true;
}

}  // namespace velk
