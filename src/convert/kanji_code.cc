// Japanese code detection and conversion of whole files into Shift_JIS.
#include "convert/kanji_code.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <memory>
#include <new>

#include "platform/file.h"
#include "shell/config.h"
#include "shell/file_util.h"

namespace velk {
namespace {

inline constexpr int MODE_ONE_BYTE = 0;
inline constexpr int MODE_TWO_BYTE = 1;
inline constexpr unsigned char ESC = 0x1B;
inline constexpr size_t IN_SIZE = 1 << 16;
// Every input byte makes at most four output bytes (a TAB).
inline constexpr size_t OUT_SIZE = IN_SIZE * 4 + 16;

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

// Shift_JIS bytes of every EUC pair of bytes from 0xA1 to 0xFF, low byte
// first; pairs outside the rows and cells of JIS X 0208 are the code 0.
struct euc_table {
  static constexpr int SIDE = 0xFF - 0xA1 + 1;
  uint16_t pair[SIDE * SIDE];
  euc_table() {
    for (int c1 = 0; c1 < SIDE; ++c1) {
      for (int c2 = 0; c2 < SIDE; ++c2) {
        unsigned char out[2];
        jis_to_sjis(unsigned(c1 + 0x21), unsigned(c2 + 0x21), out);
        pair[c1 * SIDE + c2] = uint16_t(out[0] | out[1] << 8);
      }
    }
  }
};
const euc_table EUC;

// Eight bytes at a time: a bit in the top of each byte that holds a zero.
inline constexpr uint64_t ONES = 0x0101010101010101ull;
inline constexpr uint64_t HIGHS = 0x8080808080808080ull;
inline uint64_t zero_bytes(uint64_t v) { return (v - ONES) & ~v & HIGHS; }
inline uint64_t bytes_equal(uint64_t v, unsigned char c) { return zero_bytes(v ^ (ONES * c)); }
// Bytes from 0x81 to 0x9F: the top bit set, bits 6 and 5 clear, the rest not 0.
inline uint64_t sjis_only_bytes(uint64_t v) {
  uint64_t n = ~v;
  uint64_t low = (((v & (ONES * 0x1F)) + ONES * 0x1F) >> 5) & ONES;
  return (v >> 7) & (n >> 6) & (n >> 5) & low & ONES;
}
inline uint64_t load8(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

#ifdef __SSE2__
// Sixteen bytes at a time while EUC text holds no line end and no byte
// from 0x81 to 0x9F; returns where the byte loop has to look.
size_t skip_euc_block(const unsigned char* p, size_t i, size_t n) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i flip = _mm_set1_epi8(char(0x80));
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi8(0x20);
  while (i + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // 0x81-0x9F flipped are 1-31 as signed bytes.
    __m128i f = _mm_xor_si128(v, flip);
    __m128i sjis = _mm_and_si128(_mm_cmpgt_epi8(f, zero), _mm_cmplt_epi8(f, top));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), sjis);
    if (_mm_movemask_epi8(hit)) break;
    i += 16;
  }
  return i;
}
#endif

struct conversion {
  int code;
  int line_end;
  int mode = MODE_ONE_BYTE;
  int pending = -1;  // first byte of a pair
  bool escape = false;
  int collected = 0;  // bytes of the escape sequence so far
  char sequence[4] = {};
  // Bytes that, with no pair or escape under way, are copied unchanged.
  bool plain[256];

  conversion(int code_, int line_end_) : code(code_), line_end(line_end_) {
    for (int c = 0; c < 256; ++c) plain[c] = true;
    plain[ESC] = false;
    plain[0x09] = false;
    if (line_end == EOL_LF) plain[0x0A] = false;
    if (line_end == EOL_CR) plain[0x0D] = false;
    if (code == CODE_EUC) {
      for (int c = 0xA1; c < 256; ++c) plain[c] = false;
    }
  }

  // Converts n bytes into out; returns the bytes written.
  size_t run(const unsigned char* in, size_t n, unsigned char* out) {
    unsigned char* o = out;
    size_t i = 0;
    while (i < n) {
      bool idle = mode == MODE_ONE_BYTE && pending < 0 && !escape && collected == 0;
      if (idle && code == CODE_EUC) {
        i = euc_run(in, i, n, o);
      } else if (idle) {
        // Runs of ASCII text eight bytes at a time, then byte by byte.
        while (i + 8 <= n && in[i] < 0x80) {
          uint64_t v = load8(in + i);
          if ((v & HIGHS) | bytes_equal(v, ESC) | bytes_equal(v, '\t') | bytes_equal(v, '\n') |
              bytes_equal(v, '\r')) {
            break;
          }
          std::memcpy(o, in + i, 8);
          o += 8;
          i += 8;
        }
        while (i < n && plain[in[i]]) *o++ = in[i++];
      }
      if (i == n) break;
      o = step(in[i++], o);
    }
    return size_t(o - out);
  }

  // EUC text with nothing under way: ASCII and pairs in one loop, up to
  // the first byte that needs the byte steps.
  size_t euc_run(const unsigned char* in, size_t i, size_t n, unsigned char*& out) {
    unsigned char* o = out;
    const bool* pl = plain;
    while (i + 1 < n) {
      unsigned c = in[i];
      if (c > 0xA0) {
        unsigned c2 = in[i + 1];
        if (c2 <= 0xA0) break;
        uint16_t sjis = EUC.pair[(c - 0xA1) * euc_table::SIDE + (c2 - 0xA1)];
        o[0] = static_cast<unsigned char>(sjis);
        o[1] = static_cast<unsigned char>(sjis >> 8);
        o += 2;
        i += 2;
      } else if (pl[c]) {
        *o++ = static_cast<unsigned char>(c);
        ++i;
      } else {
        break;
      }
    }
    if (i + 1 == n && in[i] <= 0xA0 && pl[in[i]]) *o++ = in[i++];
    out = o;
    return i;
  }

  unsigned char* step(unsigned char c, unsigned char* o) {
    if (c == ESC) {
      escape = true;
      collected = 0;
      pending = -1;  // a first byte cut off by a sequence stands alone
      return o;
    }
    if (escape) {
      escape = false;
      if (c == '(' || c == '$') {
        sequence[0] = char(c);
        collected = 1;
      }
      return o;
    }
    if (collected > 0) {
      sequence[collected++] = char(c);
      // ESC $ ( takes one more byte, as in ESC $ ( D.
      bool more = sequence[0] == '$' && collected == 2 && c == '(';
      if (!more) {
        sequence[collected] = '\0';
        mode = escape_mode(sequence, mode);
        collected = 0;
      }
      return o;
    }
    if (pending >= 0) {
      unsigned first = unsigned(pending);
      pending = -1;
      // A first byte without a valid second is dropped, and c is taken on
      // its own: a line end is never swallowed into a character.
      if (code == CODE_EUC) {
        if (c > 0xA0) {
          jis_to_sjis((first - 0x80) & 0xFF, (c - 0x80) & 0xFF, o);
          return o + 2;
        }
      } else if (code == CODE_JIS) {
        if (c >= 0x21 && c <= 0x7E) {
          jis_to_sjis(first, c, o);
          return o + 2;
        }
      } else {
        *o++ = static_cast<unsigned char>(first);
        *o++ = c;
        mode = MODE_ONE_BYTE;
        return o;
      }
    }
    if ((mode == MODE_TWO_BYTE && c >= 0x21 && c <= 0x7E) || (code == CODE_EUC && c > 0xA0)) {
      pending = c;
      return o;
    }
    if ((c == '\n' && line_end == EOL_LF) || (c == '\r' && line_end == EOL_CR)) {
      *o++ = '\r';
      *o++ = '\n';
    } else if (c == '\t') {
      std::memcpy(o, "    ", 4);
      o += 4;
    } else {
      *o++ = c;
    }
    return o;
  }
};

}  // namespace

int escape_mode(const char* sequence, int mode) {
  size_t n = std::strlen(sequence);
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

bool code_detect(const char* path, code_info& info) {
  file in;
  if (!in.open(path, "rb")) {
    file_error(FE_OPEN, path);
    return false;
  }
  int code = CODE_JIS;
  int kind = EOL_CRLF;
  uint32_t count = 0;
  bool cr = false;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[IN_SIZE]);
  if (!buffer) {
    report_no_memory(path);
    return false;
  }
  // Bytes that can change the result while the code is what it is now.
  bool interesting[256];
  auto mark = [&interesting](int current) {
    for (int c = 0; c < 256; ++c) {
      interesting[c] = c == '\r' || c == '\n' || (current != CODE_SJIS && c > 0x80 && c < 0xA0) ||
                       (current == CODE_JIS && c > 0xA0);
    }
  };
  mark(code);
  size_t n;
  while ((n = in.read(buffer.get(), IN_SIZE)) > 0) {
    const unsigned char* p = buffer.get();
    for (size_t i = 0; i < n; ++i) {
      if (!cr) {
        // Whole words first: line ends, and the bytes that can still change
        // the code.
#ifdef __SSE2__
        if (code == CODE_EUC) i = skip_euc_block(p, i, n);
#endif
        while (i + 8 <= n) {
          uint64_t v = load8(p + i);
          uint64_t hit = bytes_equal(v, '\n') | bytes_equal(v, '\r');
          if (code == CODE_JIS) hit |= v & HIGHS;
          if (code == CODE_EUC) hit |= sjis_only_bytes(v);
          if (hit) break;
          i += 8;
        }
        while (i < n && !interesting[p[i]]) ++i;
        if (i == n) break;
      }
      unsigned char c = p[i];
      int before = code;
      if (c > 0xA0 && code != CODE_SJIS) code = CODE_EUC;
      if (c > 0x80 && c < 0xA0) code = CODE_SJIS;
      if (code != before) mark(code);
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
  // A CR that ends the file has no byte after it to settle its kind: it
  // counts as no line end and leaves the kind of the line end before it.
  in.close();
  if (settings.kanji_code != 0) code = settings.kanji_code;
  info.code = code;
  info.line_end = kind;
  info.line_ends = count;
  return true;
}

bool code_convert(const char* source, const char* destination, int code, int line_end) {
  file in;
  if (!in.open(source, "rb")) {
    file_error(FE_OPEN, source);
    return false;
  }
  file out;
  if (!out.open(destination, "ab")) {
    file_error(FE_APPEND, destination);
    return false;
  }
  std::unique_ptr<unsigned char[]> ibuf(new (std::nothrow) unsigned char[IN_SIZE]);
  std::unique_ptr<unsigned char[]> obuf(new (std::nothrow) unsigned char[OUT_SIZE]);
  std::unique_ptr<conversion> state(new (std::nothrow) conversion(code, line_end));
  if (!ibuf || !obuf || !state) {
    report_no_memory(source);
    return false;
  }
  size_t n;
  bool ok = true;
  while ((n = in.read(ibuf.get(), IN_SIZE)) > 0) {
    size_t m = state->run(ibuf.get(), n, obuf.get());
    if (m > 0 && out.write(obuf.get(), m) != m) {
      ok = false;
      break;
    }
  }
  if (ok && !out.flush()) ok = false;
  out.close();
  in.close();
  // A full disk must not pass for a finished copy.
  if (!ok) {
    file_error(FE_WRITE, destination);
    return false;
  }
  return true;
}

}  // namespace velk
