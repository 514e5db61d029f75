// Shift_JIS <-> UTF-8 stages for a terminal that speaks UTF-8, one byte at a
// time, so that a character split across two writes or reads still converts.
#pragma once

#include <string>

namespace velk {

/// Output stage: Shift_JIS bytes in, UTF-8 out. ASCII, ESC and every other
/// control byte pass unchanged, so escape sequences reach the terminal.
class sjis_to_utf8 {
 public:
  // Appends what c completes; a lead byte is held until its second byte.
  void put(unsigned char c, std::string& out);
  // A lead byte still held becomes '?'.
  void finish(std::string& out);
  bool holding() const { return lead_ >= 0; }

 private:
  int lead_ = -1;
};

/// Input stage: UTF-8 bytes in, Shift_JIS out. Characters that Shift_JIS
/// lacks and malformed sequences are dropped; ASCII passes unchanged.
class utf8_to_sjis {
 public:
  void put(unsigned char c, std::string& out);
  bool holding() const { return need_ > 0; }
  void reset() {
    need_ = 0;
    seq_.clear();
  }

 private:
  int need_ = 0;  // continuation bytes still to come
  std::string seq_;
};

bool is_sjis_lead(unsigned char c);
bool is_sjis_trail(unsigned char c);

}  // namespace velk
