// Japanese code detection and conversion of whole files into Shift_JIS.
#include "convert/kanji_code.h"

#include <cstring>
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

// Shift_JIS bytes of EUC pairs by table: the lead from the first byte, the
// trail from the second and the parity of the first; 0 marks a byte outside
// the rows and cells of JIS X 0208.
struct euc_tables {
  unsigned char lead[256] = {};
  unsigned char trail_odd[256] = {};
  unsigned char trail_even[256] = {};
  euc_tables() {
    for (unsigned c = 0xA1; c <= 0xFE; ++c) {
      unsigned char pair[2];
      jis_to_sjis(c - 0x80, 0x21, pair);
      lead[c] = pair[0];
      jis_to_sjis(0x21, c - 0x80, pair);
      trail_odd[c] = pair[1];
      jis_to_sjis(0x22, c - 0x80, pair);
      trail_even[c] = pair[1];
    }
  }
};
const euc_tables EUC;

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
      if (mode == MODE_ONE_BYTE && pending < 0 && !escape && collected == 0) {
        for (;;) {
          while (i < n && plain[in[i]]) *o++ = in[i++];
          // EUC pairs, the bulk of Japanese text, without the byte steps.
          if (code == CODE_EUC && i + 1 < n && in[i] > 0xA0 && in[i + 1] > 0xA0) {
            unsigned char c1 = in[i];
            unsigned char c2 = in[i + 1];
            unsigned char s1 = EUC.lead[c1];
            unsigned char s2 = (c1 & 1) ? EUC.trail_odd[c2] : EUC.trail_even[c2];
            bool valid = s1 != 0 && s2 != 0;
            o[0] = valid ? s1 : 0;
            o[1] = valid ? s2 : 0;
            o += 2;
            i += 2;
            continue;
          }
          break;
        }
        if (i == n) break;
      }
      o = step(in[i++], o);
    }
    return size_t(o - out);
  }

  unsigned char* step(unsigned char c, unsigned char* o) {
    if (c == ESC) {
      escape = true;
      collected = 0;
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
      if (code == CODE_EUC) {
        if (c > 0xA0) {
          jis_to_sjis((first - 0x80) & 0xFF, (c - 0x80) & 0xFF, o);
          o += 2;
        } else {
          *o++ = static_cast<unsigned char>(first);
        }
      } else if (code == CODE_JIS) {
        jis_to_sjis(first, c, o);
        o += 2;
      } else {
        *o++ = static_cast<unsigned char>(first);
        *o++ = c;
        mode = MODE_ONE_BYTE;
      }
      return o;
    }
    if (mode == MODE_TWO_BYTE || (code == CODE_EUC && c > 0xA0)) {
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
  // A CR that ends the file is a line end as well; left uncounted, a file
  // whose only line end it is would keep its bare CR.
  if (cr) {
    kind = EOL_CR;
    ++count;
  }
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
