// Shift_JIS <-> UTF-8 by iconv's CP932 table, one character per call.
#include "platform/utf8_transcode.h"

#include <iconv.h>

namespace velk {

namespace {

// One converter per direction for the whole run. A complete character
// carries no shift state, so the handles can be shared.
class converter {
 public:
  converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  // False when the table has no such character (or iconv is unavailable).
  bool convert(const std::string& in, std::string& out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    char buffer[16];
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == size_t(-1) || src_left != 0) return false;
    if (iconv(cd_, nullptr, nullptr, &dst, &dst_left) == size_t(-1)) return false;
    out.append(buffer, dst - buffer);
    return true;
  }

 private:
  iconv_t cd_;
};

converter& to_utf8() {
  static converter c("UTF-8", "CP932");
  return c;
}

converter& to_sjis() {
  static converter c("CP932", "UTF-8");
  return c;
}

bool is_half_width_kana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

}  // namespace

bool is_sjis_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool is_sjis_trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

void sjis_to_utf8::put(unsigned char c, std::string& out) {
  if (lead_ >= 0) {
    unsigned char lead = static_cast<unsigned char>(lead_);
    lead_ = -1;
    if (is_sjis_trail(c)) {
      std::string pair{char(lead), char(c)};
      // An unmapped pair still covers two columns, as the program counts.
      if (!to_utf8().convert(pair, out)) out += "??";
      return;
    }
    out += '?';
  }
  if (c < 0x80) {
    out += char(c);
  } else if (is_sjis_lead(c)) {
    lead_ = c;
  } else if (!is_half_width_kana(c) || !to_utf8().convert(std::string(1, char(c)), out)) {
    out += '?';
  }
}

void sjis_to_utf8::finish(std::string& out) {
  if (lead_ >= 0) out += '?';
  lead_ = -1;
}

void utf8_to_sjis::put(unsigned char c, std::string& out) {
  if (need_ > 0) {
    if ((c & 0xC0) == 0x80) {
      seq_ += char(c);
      if (--need_ == 0) {
        to_sjis().convert(seq_, out);  // nothing for a character SJIS lacks
        seq_.clear();
      }
      return;
    }
    reset();  // a broken sequence; c starts afresh
  }
  if (c < 0x80) {
    out += char(c);
  } else if (c >= 0xC2 && c <= 0xDF) {
    need_ = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need_ = 2;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need_ = 3;
  } else {
    return;  // a stray continuation or an impossible byte
  }
  if (need_ > 0) seq_ = std::string(1, char(c));
}

}  // namespace velk
