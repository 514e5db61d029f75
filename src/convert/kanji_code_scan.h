// Block tests in front of the byte-by-byte steps of code detection and
// conversion: a vector form (SSE2) and a plain form that gives the same bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif


namespace velk {

// Which form of the block tests runs; the steps alone run with neither.
// PATH_WIDE is detection's scan and conversion's EUC-JP, JIS and Shift_JIS
// blocks on 32-byte vectors (AVX2) where the processor has them, elsewhere
// the vector form.
enum scan_path : int { PATH_STEPS = 0, PATH_PLAIN = 1, PATH_VECTOR = 2, PATH_WIDE = 3 };

// The form used by default: the vector form where the machine has it.
inline scan_path fast_path() {
#ifdef __SSE2__
  return PATH_VECTOR;
#else
  return PATH_PLAIN;
#endif
}

// Row and cell of JIS X 0208 to Shift_JIS; an invalid pair is the code 0.
inline void jis_to_sjis(unsigned j1, unsigned j2, unsigned char* out) {
  if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) {
    out[0] = 0;
    out[1] = 0;
    return;
  }
  unsigned s1 = (j1 - 0x21) / 2 + 0x81;
  if (s1 > 0x9F) s1 += 0x40;
  unsigned s2;
  if (j1 & 1) {
    s2 = j2 <= 0x5F ? j2 + 0x1F : j2 + 0x20;
  } else {
    s2 = j2 + 0x7E;
  }
  out[0] = static_cast<unsigned char>(s1);
  out[1] = static_cast<unsigned char>(s2);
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

// The classes of bytes from the greatest bytes of n lanes at hi and the
// least at lo of the bytes less 0x81, where 0x7F and 0x81-0x9F are 0 to
// 0x1E.
inline int lane_classes(const unsigned char* hi, const unsigned char* lo, int n) {
  unsigned char top = 0, bottom = 0xFF;
  for (int i = 0; i < n; ++i) {
    if (hi[i] > top) top = hi[i];
    if (lo[i] < bottom) bottom = lo[i];
  }
  return (top > 0x7F ? CLASS_HIGH : 0) | (top > 0xA0 ? CLASS_A1 : 0) |
         (bottom <= 0x1E ? CLASS_C1 : 0);
}

inline constexpr size_t CHUNK = 64;

// The UTF-8 block test over the masks of 64 bytes (bit k for byte k):
// high, the bytes above 0x7F; cont, 0x80-0xBF; three, 0xE0 and above; odd,
// whether any of 0xC0, 0xC1, 0xE0, 0xED or 0xF0-0xFF occurs. True when the
// bytes are ASCII, two-byte characters led by 0xC2-0xDF and three-byte
// ones led by 0xE1-0xEC or 0xEE-0xEF, each with its continuation bytes
// 0x80-0xBF, after owed (0 to 2) continuation bytes of a character of the
// bytes before; owed then becomes the number these bytes leave owing. The
// rarer leads, whose continuation bytes have narrower ranges, and the bytes
// UTF-8 never has are false, left to the byte steps.
inline bool utf8_masks64(uint64_t high, uint64_t cont, uint64_t three, bool odd, int& owed) {
  if (odd) return false;
  uint64_t lead = high & ~cont;
  uint64_t due = lead << 1 | three << 2 | (owed == 2 ? 3u : owed == 1 ? 1u : 0u);
  if (cont != due) return false;
  owed = (three >> 63) ? 2 : int(((lead >> 63) | (three >> 62)) & 1);
  return true;
}

#ifdef __SSE2__
// The UTF-8 masks of 16 bytes, at bit 16 k of the masks of utf8_masks64;
// the odd bytes below 0xF0 are gathered as lanes other than 0 in odd.
inline void utf8_lanes16(__m128i v, int k, uint64_t& high, uint64_t& cont, uint64_t& three,
                         __m128i& odd) {
  // As signed bytes 0x80-0xBF lie below -64, 0xE0-0xFF above -33.
  unsigned h = unsigned(_mm_movemask_epi8(v));
  high |= uint64_t(h) << (16 * k);
  cont |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(char(0xC0))))))
          << (16 * k);
  three |= uint64_t(h & unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(0xDF))))))
           << (16 * k);
  __m128i c0 = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xFE))),
                              _mm_set1_epi8(char(0xC0)));
  __m128i e0 = _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xE0)));
  __m128i ed = _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xED)));
  odd = _mm_or_si128(odd, _mm_or_si128(_mm_or_si128(c0, e0), ed));
}

// The UTF-8 masks of the 64 bytes in v, at bit 16 k for v[k]; odd as for
// utf8_lanes16, with 0xF0-0xFF found from the greatest byte of each lane.
inline void utf8_lanes64(const __m128i* v, uint64_t& high, uint64_t& cont, uint64_t& three,
                         __m128i& odd) {
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) utf8_lanes16(v[k], k, high, cont, three, odd);
  __m128i top = _mm_max_epu8(_mm_max_epu8(v[0], v[1]), _mm_max_epu8(v[2], v[3]));
  odd = _mm_or_si128(odd, _mm_subs_epu8(top, _mm_set1_epi8(char(0xEF))));
}

inline bool any_lane(__m128i v) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
}
#endif

// The masks of utf8_masks64 for the 64 bytes at p, byte by byte.
inline bool utf8_plain64(const unsigned char* p, int& owed) {
  uint64_t high = 0, cont = 0, three = 0;
  bool odd = false;
  for (int k = 0; k < 64; ++k) {
    unsigned char c = p[k];
    uint64_t bit = uint64_t(1) << k;
    if (c >= 0x80) high |= bit;
    if (c >= 0x80 && c <= 0xBF) cont |= bit;
    if (c >= 0xE0) three |= bit;
    if (c == 0xC0 || c == 0xC1 || c == 0xE0 || c == 0xED || c >= 0xF0) odd = true;
  }
  return utf8_masks64(high, cont, three, odd, owed);
}

// Line ends and byte classes over a run of 64-byte chunks.
class chunk_scan {
 public:
  explicit chunk_scan(scan_path path) : path_(path) {}

  // The classes of the 64 bytes at p gathered for classes(), and their LFs
  // counted for lfs(); returns whether they hold a LF. crs becomes the mask
  // of their CRs (bit k for byte k), and lf that of their LFs when crs is
  // not 0 or with cr (a CR before them); else lf is left as it is.
  // With Utf8 and owed from 0 to 2, also the UTF-8 block test of
  // utf8_masks64 on the same bytes, owed becoming -1 when it fails.
  template <bool Utf8>
  [[gnu::always_inline]] bool ends(const unsigned char* p, int& owed, bool cr, uint64_t& lf,
                                   uint64_t& crs) {
#ifdef __SSE2__
    if (path_ >= PATH_VECTOR) {
      const __m128i lfs = _mm_set1_epi8('\n');
      const __m128i crs16 = _mm_set1_epi8('\r');
      const __m128i shift = _mm_set1_epi8(0x7F);
      __m128i any_lf = _mm_setzero_si128();
      __m128i odd = _mm_setzero_si128();
      uint64_t high = 0, cont = 0, three = 0, c = 0;
      __m128i v[4], l[4];
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        l[k] = _mm_cmpeq_epi8(v[k], lfs);
        any_lf = _mm_or_si128(any_lf, l[k]);
        lf_lanes_ = _mm_sub_epi8(lf_lanes_, l[k]);
        c |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], crs16)))) << (16 * k);
      }
      crs = c;
      if (c || cr) {
        uint64_t m = 0;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) m |= uint64_t(unsigned(_mm_movemask_epi8(l[k]))) << (16 * k);
        lf = m;
      }
      if (Utf8 && owed >= 0) utf8_lanes64(v, high, cont, three, odd);
      if (classes_open_) {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
          max_ = _mm_max_epu8(max_, v[k]);
          min_ = _mm_min_epu8(min_, _mm_add_epi8(v[k], shift));
        }
      }
      // Each lane counts at most 4 a chunk: added up before it can pass
      // 255. Once every class has been seen, no byte can add one.
      if (++lf_chunks_ == 63) {
        flush_lfs();
        classes_open_ = classes() != (CLASS_HIGH | CLASS_C1 | CLASS_A1);
      }
      if (Utf8 && owed >= 0 && !utf8_masks64(high, cont, three, any_lane(odd), owed)) owed = -1;
      return _mm_movemask_epi8(any_lf) != 0;
    }
#endif
    uint64_t l = 0, c = 0;
    for (size_t k = 0; k < CHUNK; ++k) {
      unsigned char b = p[k];
      if (b == '\n') {
        ++lfs_;
        l |= uint64_t(1) << k;
      }
      if (b == '\r') c |= uint64_t(1) << k;
      classes_ |= byte_classes(b);
    }
    if (Utf8 && owed >= 0 && !utf8_plain64(p, owed)) owed = -1;
    crs = c;
    if (c || cr) lf = l;
    return l != 0;
  }

  // The LFs ends() has counted.
  uint64_t lfs() {
#ifdef __SSE2__
    flush_lfs();
    alignas(16) uint64_t sums[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), lf_sums_);
    return lfs_ + sums[0] + sums[1];
#else
    return lfs_;
#endif
  }

  int classes() const {
    int k = classes_;
#ifdef __SSE2__
    if (path_ >= PATH_VECTOR) {
      alignas(16) unsigned char hi[16], lo[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(hi), max_);
      _mm_store_si128(reinterpret_cast<__m128i*>(lo), min_);
      k |= lane_classes(hi, lo, 16);
    }
#endif
    return k;
  }

 private:
#ifdef __SSE2__
  void flush_lfs() {
    lf_sums_ = _mm_add_epi64(lf_sums_, _mm_sad_epu8(lf_lanes_, _mm_setzero_si128()));
    lf_lanes_ = _mm_setzero_si128();
    lf_chunks_ = 0;
  }
#endif

  scan_path path_;
  int classes_ = 0;
  uint64_t lfs_ = 0;
#ifdef __SSE2__
  __m128i max_ = _mm_setzero_si128();
  __m128i min_ = _mm_set1_epi8(char(0xFF));
  __m128i lf_lanes_ = _mm_setzero_si128();  // LFs by lane since the last flush
  __m128i lf_sums_ = _mm_setzero_si128();
  int lf_chunks_ = 0;
  bool classes_open_ = true;
#endif
};

// Sixty-four bytes of the commonest UTF-8: the block test of utf8_masks64
// on the bytes at p.
inline bool utf8_common64(const unsigned char* p, int& owed, scan_path path) {
#ifdef __SSE2__
  if (path >= PATH_VECTOR) {
    uint64_t high = 0, cont = 0, three = 0;
    __m128i odd = _mm_setzero_si128();
    __m128i v[4];
    for (int k = 0; k < 4; ++k)
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    utf8_lanes64(v, high, cont, three, odd);
    return utf8_masks64(high, cont, three, any_lane(odd), owed);
  }
#endif
  return utf8_plain64(p, owed);
}

// The first bytes of pairs in runs of pair bytes: every run starts with a
// first byte and holds first and second bytes by turns, so runs that
// start at an even offset have their first bytes at even offsets, the
// others at odd ones.
inline uint64_t first_pair_bytes(uint64_t pairs) {
  const uint64_t even = 0x5555555555555555ull;
  uint64_t starts = pairs & ~(pairs << 1);
  uint64_t even_runs = pairs & ~(pairs + (starts & even));
  // Even offsets in the runs that start at one, odd ones in the others.
  return pairs & (even_runs ^ ~even);
}

// How many of a block of 64 bytes whose bytes above 0x7F are high (all
// EUC-JP pair bytes) make whole characters, first being
// first_pair_bytes(high): 0 when a first byte has no second byte after it
// (for the steps), 63 when the last byte starts a pair (the next block's),
// else 64.
inline unsigned euc_block_taken(uint64_t high, uint64_t first) {
  if ((first << 1) & ~high) return 0;
  return 64 - unsigned(first >> 63);
}

// Writes the bytes taken of text at w, each line end (a bit of ends) as
// CR LF; returns the end. Up to two line ends go with no branch that
// depends on where they fall. text needs 66 bytes past the bytes taken,
// and w room for 128 bytes past the end.
inline unsigned char* write_line_ends(const unsigned char* text, unsigned taken, uint64_t ends,
                                      unsigned char* w) {
  std::memcpy(w, text, 64);
  // Most blocks have no line end to write as CR LF.
  if (ends == 0) return w + taken;
  uint64_t rest = ends & (ends - 1);
  if ((rest & (rest - 1)) == 0) {
    // Each line end a CR LF in place of its byte and the rest copied
    // after it; without one, past the bytes taken.
    unsigned k1 = ends ? unsigned(std::countr_zero(ends)) : taken;
    unsigned k2 = rest ? unsigned(std::countr_zero(rest)) : taken;
    std::memcpy(w + k1, "\r\n", 2);
    std::memcpy(w + k1 + 2, text + k1 + 1, 64);
    std::memcpy(w + k2 + 1, "\r\n", 2);
    std::memcpy(w + k2 + 3, text + k2 + 1, 64);
    return w + taken + unsigned(ends != 0) + unsigned(rest != 0);
  }
  unsigned at = 0;
  for (; ends; ends &= ends - 1) {
    unsigned k = unsigned(std::countr_zero(ends));
    std::memcpy(w, text + at, 64);
    w += k - at;
    std::memcpy(w, "\r\n", 2);
    w += 2;
    at = k + 1;
  }
  std::memcpy(w, text + at, 64);
  return w + (taken - at);
}

// The bytes above 0x7F of the 64 at p as a mask (bit k for byte k); odd is
// set when any of them lies outside 0xA1-0xFE.
inline uint64_t euc_high64(const unsigned char* p, scan_path path, bool& odd) {
  uint64_t high = 0;
#ifdef __SSE2__
  if (path >= PATH_VECTOR) {
    __m128i outside = _mm_setzero_si128();
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(char(0xA1)));
      __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(0x5D)), d);
      outside = _mm_or_si128(outside, _mm_andnot_si128(in, v));
      high |= uint64_t(unsigned(_mm_movemask_epi8(v))) << (16 * k);
    }
    odd = _mm_movemask_epi8(outside) != 0;
    return high;
  }
#endif
  odd = false;
  for (int k = 0; k < 64; ++k) {
    if (p[k] > 0x7F) high |= uint64_t(1) << k;
    if (p[k] > 0x7F && (p[k] < 0xA1 || p[k] > 0xFE)) odd = true;
  }
  return high;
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

// Tests of 16 bytes for conversion, the stop bytes' vectors made once.
class block_test {
 public:
  block_test(const stop_set& stops, scan_path path) : stops_(stops), path_(path) {
#ifdef __SSE2__
    esc_ = _mm_set1_epi8(0x1B);
    tab_ = _mm_set1_epi8('\t');
    // With no line end to stop at, ESC stands in for it.
    eol_ = _mm_set1_epi8(char(stops.eol != 0 ? stops.eol : 0x1B));
    a1_ = _mm_set1_epi8(char(0xA1));
#endif
  }

  // Offset of the first stop byte among the 16 at p, or 16.
  unsigned first_stop(const unsigned char* p) const {
#ifdef __SSE2__
    if (path_ == PATH_VECTOR) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, esc_), _mm_cmpeq_epi8(v, tab_)),
                                 _mm_cmpeq_epi8(v, eol_));
      unsigned m = unsigned(_mm_movemask_epi8(hit));
      if (stops_.high) m |= unsigned(_mm_movemask_epi8(v));
      return m ? unsigned(std::countr_zero(m)) : 16;
    }
#endif
    unsigned k = 0;
    while (k < 16 && !is_stop(p[k], stops_)) ++k;
    return k;
  }

  // Eight EUC pairs of bytes 0xA1 to 0xFE at p into Shift_JIS at out by the
  // JIS X 0208 arithmetic, in the vector form only; false, with nothing
  // written, when the plain form runs or a byte is outside that range.
  bool euc_pairs(const unsigned char* p, unsigned char* out) const {
#ifdef __SSE2__
    if (path_ == PATH_VECTOR) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i d = _mm_sub_epi8(v, a1_);
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(0x5D)), d)) != 0xFFFF)
        return false;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pair_lanes(v));
      return true;
    }
#endif
    (void)p;
    (void)out;
    return false;
  }

  // JIS pairs of rows and cells (bytes 0x21 to 0x7E) at p into Shift_JIS at
  // out (room for 16), up to the first byte outside them, by whole pairs.
  // Returns the bytes taken.
  [[gnu::always_inline]] unsigned jis_pairs(const unsigned char* p, unsigned char* out) const {
#ifdef __SSE2__
    if (path_ == PATH_VECTOR) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(0x21));
      unsigned in = unsigned(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(0x5D)), d)));
      unsigned k = in == 0xFFFF ? 16 : unsigned(std::countr_zero(~in)) & ~1u;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       pair_lanes(_mm_or_si128(v, _mm_set1_epi8(char(0x80)))));
      return k;
    }
#endif
    unsigned k = 0;
    while (k + 1 < 16 && p[k] - 0x21u < 94u && p[k + 1] - 0x21u < 94u) {
      jis_to_sjis(p[k], p[k + 1], out + k);
      k += 2;
    }
    return k;
  }

  // Sixty-four bytes of EUC-JP from a character's first byte: ASCII other
  // than ESC and TAB, and pairs of bytes 0xA1 to 0xFE. Writes their
  // Shift_JIS at w, CR LF for each line end, and returns the bytes taken:
  // 64, or 63 when the last is a pair's first byte; 0 when another byte
  // occurs or a pair is cut short, and then w is left as it was. w needs
  // room for 192 bytes.
  [[gnu::always_inline]] unsigned euc_block(const unsigned char* p, unsigned char*& w) const {
    uint64_t high = 0, eol = 0;
    bool odd = false;  // a byte the blocks leave to the steps
#ifdef __SSE2__
    __m128i v[4];
    if (path_ == PATH_VECTOR) {
      __m128i bad = _mm_setzero_si128();
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // 0x80 to 0xA0, 0xFF, ESC and TAB.
        __m128i d = _mm_sub_epi8(v[k], _mm_set1_epi8(char(0x80)));
        __m128i odd_high = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(0x20)), d),
                                        _mm_cmpeq_epi8(v[k], _mm_set1_epi8(char(0xFF))));
        bad = _mm_or_si128(
            bad,
            _mm_or_si128(odd_high,
                         _mm_or_si128(_mm_cmpeq_epi8(v[k], esc_), _mm_cmpeq_epi8(v[k], tab_))));
        high |= uint64_t(unsigned(_mm_movemask_epi8(v[k]))) << (16 * k);
        eol |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], eol_)))) << (16 * k);
      }
      odd = _mm_movemask_epi8(bad) != 0;
      // With no line end to stop at, the line-end vector holds ESC.
      if (stops_.eol == 0) eol = 0;
    }
#endif
    if (path_ != PATH_VECTOR) {
      for (int k = 0; k < 64; ++k) {
        unsigned char c = p[k];
        uint64_t bit = uint64_t(1) << k;
        if (c > 0x7F) high |= bit;
        if ((c > 0x7F && (c < 0xA1 || c == 0xFF)) || c == 0x1B || c == '\t') odd = true;
        if (stops_.eol != 0 && c == stops_.eol) eol |= bit;
      }
    }
    if (odd) return 0;
    uint64_t first = first_pair_bytes(high);
    unsigned taken = euc_block_taken(high, first);
    if (taken == 0) return 0;
    alignas(16) unsigned char text[144];
#ifdef __SSE2__
    if (path_ == PATH_VECTOR) {
      __m128i before = _mm_setzero_si128();
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        __m128i c1 = _mm_or_si128(_mm_slli_si128(v[k], 1), _mm_srli_si128(before, 15));
        before = v[k];
        __m128i f = byte_mask(unsigned(first >> (16 * k)));
        __m128i second = _mm_andnot_si128(f, _mm_cmplt_epi8(v[k], _mm_setzero_si128()));
        __m128i out = high ? euc_bytes(v[k], c1, f, second) : v[k];
        _mm_store_si128(reinterpret_cast<__m128i*>(text + 16 * k), out);
      }
    }
#endif
    if (path_ != PATH_VECTOR) {
      for (unsigned k = 0; k < 64; ++k) {
        if (first >> k & 1) {
          jis_to_sjis(p[k] - 0x80u, k < 63 ? p[k + 1] - 0x80u : 0x21u, text + k);
          ++k;
        } else {
          text[k] = p[k];
        }
      }
    }
    w = write_line_ends(text, taken, eol & ((uint64_t(1) << 63 << (taken - 63)) - 1), w);
    return taken;
  }

  // The bytes at p up to the first ESC or TAB among 64, copied to w with
  // CR LF for each line end; returns how many (64 when there is none), and
  // in stops which of the 64 are ESC or TAB. Needs 144 bytes at p and room
  // for 192 at w.
  [[gnu::always_inline]] unsigned plain_run(const unsigned char* p, unsigned char*& w,
                                            uint64_t& stops) const {
    uint64_t stop = 0, eol = 0;
#ifdef __SSE2__
    if (path_ == PATH_VECTOR) {
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        __m128i st = _mm_or_si128(_mm_cmpeq_epi8(v, esc_), _mm_cmpeq_epi8(v, tab_));
        stop |= uint64_t(unsigned(_mm_movemask_epi8(st))) << (16 * k);
        eol |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, eol_)))) << (16 * k);
      }
      if (stops_.eol == 0) eol = 0;
    }
#endif
    if (path_ != PATH_VECTOR) {
      for (int k = 0; k < 64; ++k) {
        if (p[k] == 0x1B || p[k] == '\t') stop |= uint64_t(1) << k;
        if (stops_.eol != 0 && p[k] == stops_.eol) eol |= uint64_t(1) << k;
      }
    }
    stops = stop;
    unsigned taken = stop ? unsigned(std::countr_zero(stop)) : 64;
    w = write_line_ends(p, taken, taken < 64 ? eol & ((uint64_t(1) << taken) - 1) : eol, w);
    return taken;
  }

  // JIS pairs of rows and cells at p into Shift_JIS at w, up to the first
  // byte among 32 that is no row or cell; returns how many bytes are rows
  // and cells (32 when all are), of which the pairs written are the whole
  // ones. w needs room for 32 bytes.
  [[gnu::always_inline]] unsigned jis_pairs32(const unsigned char* p, unsigned char* w) const {
#ifdef __SSE2__
    if (path_ == PATH_VECTOR) {
      unsigned cells = 0;
#pragma GCC unroll 2
      for (int k = 0; k < 2; ++k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(0x21));
        cells |=
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(0x5D)), d)))
            << (16 * k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 16 * k),
                         pair_lanes(_mm_or_si128(v, _mm_set1_epi8(char(0x80)))));
      }
      return ~cells ? unsigned(std::countr_zero(~cells)) : 32;
    }
#endif
    unsigned k = 0;
    while (k < 32 && p[k] - 0x21u < 94u) ++k;
    for (unsigned j = 0; j + 1 < k; j += 2) jis_to_sjis(p[j], p[j + 1], w + j);
    return k;
  }

  // Whether all 16 bytes at p are above 0xA0.
  bool all_above_a0(const unsigned char* p) const {
#ifdef __SSE2__
    if (path_ == PATH_VECTOR) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, a1_), v)) == 0xFFFF;
    }
#endif
    for (int k = 0; k < 16; ++k)
      if (p[k] <= 0xA0) return false;
    return true;
  }

 private:
#ifdef __SSE2__
  // Eight EUC pairs, one in each 16-bit lane with the first byte low, by
  // the JIS X 0208 arithmetic.
  static __m128i pair_lanes(__m128i v) {
    // Each 16-bit lane holds one pair, the first byte low.
    __m128i c1 = _mm_and_si128(v, _mm_set1_epi16(0x00FF));
    __m128i c2 = _mm_srli_epi16(v, 8);
    __m128i s1 = _mm_add_epi16(_mm_srli_epi16(_mm_sub_epi16(c1, _mm_set1_epi16(0xA1)), 1),
                               _mm_set1_epi16(0x81));
    s1 = _mm_add_epi16(
        s1,
        _mm_and_si128(_mm_cmpgt_epi16(s1, _mm_set1_epi16(0x9F)), _mm_set1_epi16(0x40)));
    __m128i odd = _mm_cmpeq_epi16(_mm_and_si128(c1, _mm_set1_epi16(1)), _mm_set1_epi16(1));
    // Odd rows: the cell + 0x1F, one more above 0x5F; even rows: + 0x7E.
    __m128i s2_odd = _mm_sub_epi16(_mm_sub_epi16(c2, _mm_set1_epi16(0x61)),
                                   _mm_cmpgt_epi16(c2, _mm_set1_epi16(0xDF)));
    __m128i s2_even = _mm_sub_epi16(c2, _mm_set1_epi16(2));
    __m128i s2 = _mm_or_si128(_mm_and_si128(odd, s2_odd), _mm_andnot_si128(odd, s2_even));
    return _mm_or_si128(s1, _mm_slli_epi16(s2, 8));
  }
#endif

#ifdef __SSE2__
  // The bytes of a 16-bit mask as 16 bytes of all ones or zeros.
  static __m128i byte_mask(unsigned m) {
    __m128i x = _mm_cvtsi32_si128(int(m & 0xFFFF));
    x = _mm_unpacklo_epi8(x, x);
    x = _mm_unpacklo_epi16(x, x);
    x = _mm_unpacklo_epi32(x, x);
    const __m128i bits = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    return _mm_cmpeq_epi8(_mm_and_si128(x, bits), bits);
  }

  // Shift_JIS of EUC bytes v: first bytes by their own value, second bytes
  // by theirs and the first byte c1 before them, the rest unchanged.
  static __m128i euc_bytes(__m128i v, __m128i c1, __m128i first, __m128i second) {
    // First: (c1 - 0xA1) / 2 + 0x81, which is the rounded-up half + 0x30,
    // and 0x40 more above 0x9F (0x81 to 0xAF compare as signed bytes in
    // their order).
    __m128i s1 = _mm_add_epi8(_mm_avg_epu8(v, _mm_setzero_si128()), _mm_set1_epi8(0x30));
    s1 = _mm_add_epi8(
        s1,
        _mm_and_si128(_mm_cmpgt_epi8(s1, _mm_set1_epi8(char(0x9F))), _mm_set1_epi8(0x40)));
    // Second: the cell - 2 after an even row; after an odd row 0x5F less,
    // one less than that above 0xDF.
    __m128i odd = _mm_cmpeq_epi8(_mm_and_si128(c1, _mm_set1_epi8(1)), _mm_set1_epi8(1));
    __m128i odd_step = _mm_sub_epi8(_mm_set1_epi8(-0x5F),
                                    _mm_cmpgt_epi8(v, _mm_set1_epi8(char(0xDF))));
    __m128i step2 = _mm_add_epi8(_mm_set1_epi8(-2), _mm_and_si128(odd, odd_step));
    __m128i out = _mm_add_epi8(v, _mm_and_si128(second, step2));
    return _mm_or_si128(_mm_and_si128(first, s1), _mm_andnot_si128(first, out));
  }
#endif

  stop_set stops_;
  scan_path path_;
#ifdef __SSE2__
  __m128i esc_, tab_, eol_, a1_;
#endif
};

}  // namespace velk
