// Raw terminal bytes to the keys of a DOS keyboard: escape sequences of the
// cursor, editing and function keys become two codes, 0 then a scan code.
#pragma once

#include <deque>
#include <string>

#include "platform/utf8_transcode.h"

namespace velk {

// Second codes of the two-code keys, as the PC/AT keyboard BIOS gives them.
inline constexpr int SCAN_F1 = 0x3B;  // F2 to F10 follow on
inline constexpr int SCAN_F11 = 0x85;
inline constexpr int SCAN_F12 = 0x86;
inline constexpr int SCAN_HOME = 0x47;
inline constexpr int SCAN_UP = 0x48;
inline constexpr int SCAN_PAGE_UP = 0x49;
inline constexpr int SCAN_LEFT = 0x4B;
inline constexpr int SCAN_CENTER = 0x4C;
inline constexpr int SCAN_RIGHT = 0x4D;
inline constexpr int SCAN_END = 0x4F;
inline constexpr int SCAN_DOWN = 0x50;
inline constexpr int SCAN_PAGE_DOWN = 0x51;
inline constexpr int SCAN_INSERT = 0x52;
inline constexpr int SCAN_DELETE = 0x53;
inline constexpr int SCAN_BACK_TAB = 0x0F;

// How long a lone ESC waits for the rest of a sequence.
inline constexpr int ESCAPE_WAIT_MS = 50;

/// The input pipeline, free of any terminal so that it can be fed bytes.
/// Operating-system commands (ESC ] ... BEL or ESC ] ... ESC \\), as a
/// paste or a terminal's answer may carry them, give no key at all.
/// DEL arrives as backspace; with utf8 set, typed UTF-8 becomes Shift_JIS
/// (a double-byte character gives two keys).
class key_decoder {
 public:
  explicit key_decoder(bool utf8 = false) : utf8_(utf8) {}

  void feed(unsigned char c, std::deque<int>& keys);
  // No further byte came in time: a lone ESC is the Esc key.
  void expire(std::deque<int>& keys);
  // True while the bytes so far may still be the start of a sequence.
  bool pending() const { return state_ != state::idle; }

 private:
  enum class state { idle, escape, csi, csi_bracket, ss3, osc, osc_escape };
  void plain(unsigned char c, std::deque<int>& keys);
  void finish_csi(unsigned char final, std::deque<int>& keys);
  void abandon(std::deque<int>& keys);

  bool utf8_;
  utf8_to_sjis utf8_stage_;
  state state_ = state::idle;
  std::string params_;  // parameter and intermediate bytes of a CSI sequence
  bool overlong_ = false;
};

}  // namespace velk
