// The steps of code detection and conversion over bytes in memory, block by
// block, with the fast scans in front of them or without: what code_detect
// and code_convert run on each block they read, open to the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/kanji_codes.h"
#include "convert/kanji_code_scan.h"

namespace velk {

// Detection's byte steps: classes, line-end kind and count.
struct code_scan {
  int classes = 0;
  int kind = EOL_CRLF;
  uint32_t count = 0;
  bool cr = false;  // the last byte was a CR whose line end is not settled
  void feed(const unsigned char* p, size_t n, scan_path path);
};

// The code the classes alone give: 0x81-0x9F Shift_JIS, else above 0xA0
// EUC, else JIS.
int class_code(int classes);

// Whether bytes are well formed in a code, fed block by block.
class code_check {
 public:
  explicit code_check(int code, scan_path path = fast_path()) : code_(code), path_(path) {}
  // False once the bytes cannot be that code.
  bool feed(const unsigned char* p, size_t n);
  // scan.feed(p, n, path) and feed(p, n) in one pass over the bytes.
  bool feed_scanning(code_scan& scan, const unsigned char* p, size_t n);
  bool finish() { return ok_ && need_ == 0; }

 private:
  int code_;
  scan_path path_;
  bool ok_ = true;
  int need_ = 0;  // bytes still due to the sequence under way
  int state_ = 0;
};

// Labels are looked for in this many first bytes of a document.
inline constexpr size_t LABEL_SPAN = 1024;
// The codes named by charset or encoding labels in head, in their order;
// returns how many (at most max).
int charset_labels(const unsigned char* head, size_t n, int* codes, int max);

// The code of a document with bytes above 0x7F: its labels in order, then
// well-formed UTF-8, then well-formed EUC-JP with a 0x8E or 0x8F sequence,
// then the classes. fits(code) says whether the whole document is well
// formed in that code.
template <class Fits>
int choose_code(int classes, const unsigned char* head, size_t n, Fits fits) {
  if (!(classes & CLASS_HIGH)) return class_code(classes);
  int labels[8];
  int k = charset_labels(head, n, labels, 8);
  for (int i = 0; i < k; ++i)
    if (fits(labels[i])) return labels[i];
  if (fits(CODE_UTF8)) return CODE_UTF8;
  // In well-formed EUC-JP a byte from 0x81 to 0x9F can only be 0x8E or 0x8F.
  if ((classes & CLASS_C1) && fits(CODE_EUC)) return CODE_EUC;
  return class_code(classes);
}

// Conversion's steps and fast paths over blocks of a source.
class code_converter {
 public:
  code_converter(int code, int line_end, scan_path path);
  // Converts n bytes into out (room for out_size(n) bytes); returns the
  // bytes written.
  size_t run(const unsigned char* in, size_t n, unsigned char* out);
  // What the end of the source completes; at most 2 bytes.
  size_t finish(unsigned char* out);
  static constexpr size_t out_size(size_t n) { return n * 4 + 32; }

 private:
  // Nothing under way: no pair, sequence, escape or mark pending.
  bool idle() const {
    return mode_ == 0 /* one-byte */ && pending_ < 0 && !escape_ && collected_ == 0 &&
           extra_ == 0 && need_ == 0 && !bom_;
  }
  unsigned char* step(unsigned char c, unsigned char* o);
  unsigned char* utf8_char(uint32_t point, unsigned char* o);
  size_t run_idle(const unsigned char* in, size_t i, size_t n, unsigned char*& o);
  size_t jis_pairs(const unsigned char* in, size_t i, size_t n, unsigned char*& o);
  size_t jis_text(const unsigned char* in, size_t i, size_t n, unsigned char*& o);

  int code_;
  int line_end_;
  scan_path path_;
  bool wide_;  // the 32-byte form where the processor has it
  stop_set stops_;
  int mode_ = 0;
  int pending_ = -1;  // first byte of a pair
  bool escape_ = false;
  int collected_ = 0;  // bytes of the escape sequence so far
  char sequence_[4] = {};
  int extra_ = 0;      // EUC: 0x8E or 0x8F sequence under way, by bytes still due
  bool kana_ = false;  // EUC: the sequence is a 0x8E pair
  int need_ = 0;       // UTF-8: continuation bytes still due
  uint32_t point_ = 0;
  unsigned char lower_ = 0x80, upper_ = 0xBF;
  bool bom_ = false;  // UTF-8: a byte-order mark may still come
  // Bytes that, with nothing under way, are copied unchanged.
  bool plain_[256];
};

// Shift_JIS of a Unicode character in the Windows-31J repertoire: one byte
// (below 0x100) or two (high byte first), 0 when there is none.
uint16_t cp932_of(uint32_t point);
// The same for the 65536 characters of the Basic Multilingual Plane.
extern const uint16_t* const CP932_CODES;

}  // namespace velk
