// Escape-sequence folding by table, for the sequences xterm-like terminals
// and the Linux console send.
#include "platform/key_sequences.h"

#include <cstddef>

namespace velk {

namespace {

inline constexpr unsigned char ESC = 0x1B;
inline constexpr unsigned char BEL = 0x07;
inline constexpr unsigned char DEL = 0x7F;
inline constexpr unsigned char BACKSPACE = 0x08;
inline constexpr size_t MAX_PARAMS = 16;

// ESC [ <number> ~
struct tilde_key {
  int number;
  int scan;
};

inline constexpr tilde_key TILDE_KEYS[] = {
    {1, SCAN_HOME},      {2, SCAN_INSERT},  {3, SCAN_DELETE},  {4, SCAN_END},     {5, SCAN_PAGE_UP},
    {6, SCAN_PAGE_DOWN}, {7, SCAN_HOME},    {8, SCAN_END},     {11, SCAN_F1},     {12, SCAN_F1 + 1},
    {13, SCAN_F1 + 2},   {14, SCAN_F1 + 3}, {15, SCAN_F1 + 4}, {17, SCAN_F1 + 5}, {18, SCAN_F1 + 6},
    {19, SCAN_F1 + 7},   {20, SCAN_F1 + 8}, {21, SCAN_F1 + 9}, {23, SCAN_F11},    {24, SCAN_F12},
};

// ESC [ <modifiers> letter and ESC O letter; modifiers do not matter here.
struct letter_key {
  char final;
  int scan;
};

inline constexpr letter_key LETTER_KEYS[] = {
    {'A', SCAN_UP},
    {'B', SCAN_DOWN},
    {'C', SCAN_RIGHT},
    {'D', SCAN_LEFT},
    {'E', SCAN_CENTER},
    {'H', SCAN_HOME},
    {'F', SCAN_END},
    {'Z', SCAN_BACK_TAB},
    {'P', SCAN_F1},
    {'Q', SCAN_F1 + 1},
    {'R', SCAN_F1 + 2},
    {'S', SCAN_F1 + 3},
};

// The Linux console's ESC [ [ letter for F1 to F5.
inline constexpr letter_key CONSOLE_KEYS[] = {
    {'A', SCAN_F1},
    {'B', SCAN_F1 + 1},
    {'C', SCAN_F1 + 2},
    {'D', SCAN_F1 + 3},
    {'E', SCAN_F1 + 4},
};

template <size_t N>
int find_letter(const letter_key (&table)[N], unsigned char final) {
  for (const letter_key& k : table)
    if (k.final == char(final)) return k.scan;
  return -1;
}

bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool is_param(unsigned char c) { return c >= 0x20 && c <= 0x3F; }

void push_scan(int scan, std::deque<int>& keys) {
  keys.push_back(0);
  keys.push_back(scan);
}

}  // namespace

void key_decoder::feed(unsigned char c, std::deque<int>& keys) {
  switch (state_) {
    case state::idle:
      if (c == ESC) {
        utf8_stage_.reset();
        state_ = state::escape;
      } else {
        plain(c, keys);
      }
      return;
    case state::escape:
      if (c == '[') {
        params_.clear();
        overlong_ = false;
        state_ = state::csi;
      } else if (c == 'O') {
        state_ = state::ss3;
      } else if (c == ']') {
        params_.clear();
        state_ = state::osc;
      } else {
        keys.push_back(ESC);
        state_ = state::idle;
        feed(c, keys);
      }
      return;
    case state::csi:
      if (c == '[' && params_.empty()) {
        state_ = state::csi_bracket;
      } else if (is_final(c)) {
        finish_csi(c, keys);
      } else if (is_param(c)) {
        // An over-long sequence is still read to its end, then dropped.
        if (params_.size() < MAX_PARAMS)
          params_ += char(c);
        else
          overlong_ = true;
      } else {
        abandon(keys);
        feed(c, keys);
      }
      return;
    case state::csi_bracket: {
      state_ = state::idle;
      int scan = find_letter(CONSOLE_KEYS, c);
      if (scan >= 0)
        push_scan(scan, keys);
      else if (!is_final(c))
        feed(c, keys);
      return;
    }
    case state::osc:
      // Read to its end and dropped, whatever it holds.
      if (c == BEL)
        state_ = state::idle;
      else if (c == ESC)
        state_ = state::osc_escape;
      else if (params_.empty())
        params_ += char(c);  // something came after ESC ]
      return;
    case state::osc_escape:
      // ESC \ ends it; any other ESC ends it too and starts afresh.
      state_ = state::idle;
      if (c != '\\') {
        state_ = state::escape;
        feed(c, keys);
      }
      return;
    case state::ss3: {
      state_ = state::idle;
      int scan = find_letter(LETTER_KEYS, c);
      if (scan >= 0) {
        push_scan(scan, keys);
      } else {
        // Not a key we know: Esc, then the letters as typed.
        keys.push_back(ESC);
        plain('O', keys);
        feed(c, keys);
      }
      return;
    }
  }
}

void key_decoder::finish_csi(unsigned char final, std::deque<int>& keys) {
  state_ = state::idle;
  // Private markers (mouse reports and the like) and intermediates: no key.
  if (overlong_) return;
  int number = 0;
  for (char p : params_) {
    if (p == ';') break;
    if (p < '0' || p > '9') return;
    number = number * 10 + (p - '0');
    if (number > 1000) return;
  }
  int scan = -1;
  if (final == '~') {
    for (const tilde_key& k : TILDE_KEYS)
      if (k.number == number) scan = k.scan;
  } else {
    scan = find_letter(LETTER_KEYS, final);
  }
  if (scan >= 0) push_scan(scan, keys);  // unknown sequences are swallowed
}

void key_decoder::abandon(std::deque<int>& keys) {
  // ESC [ alone may well be two keys typed quickly; a longer broken
  // sequence is noise from a key we could not read.
  if (state_ == state::escape) {
    keys.push_back(ESC);
  } else if (state_ == state::csi && params_.empty()) {
    keys.push_back(ESC);
    plain('[', keys);
  } else if (state_ == state::ss3) {
    keys.push_back(ESC);
    plain('O', keys);
  } else if (state_ == state::osc && params_.empty()) {
    keys.push_back(ESC);
    plain(']', keys);
  }
  state_ = state::idle;
}

void key_decoder::expire(std::deque<int>& keys) { abandon(keys); }

void key_decoder::plain(unsigned char c, std::deque<int>& keys) {
  if (c == DEL) c = BACKSPACE;
  if (!utf8_ || (c < 0x80 && !utf8_stage_.holding())) {
    keys.push_back(c);
    return;
  }
  std::string sjis;
  utf8_stage_.put(c, sjis);
  for (char b : sjis) keys.push_back(static_cast<unsigned char>(b));
}

}  // namespace velk
