#include "platform/key_sequences.h"

#include <gtest/gtest.h>

#include <vector>

namespace velk {
namespace {

std::vector<int> decode(const std::string& bytes, bool utf8 = false, bool expire = true) {
  key_decoder decoder(utf8);
  std::deque<int> keys;
  for (char c : bytes) decoder.feed(static_cast<unsigned char>(c), keys);
  if (expire) decoder.expire(keys);
  return {keys.begin(), keys.end()};
}

using keys = std::vector<int>;

TEST(KeyDecoder, Table) {
  struct {
    std::string bytes;
    keys expected;
  } cases[] = {
      {"q\r", {'q', '\r'}},
      {"\x7f", {0x08}},  // DEL is backspace
      {"\x08", {0x08}},
      {"\x1b", {0x1b}},  // a lone ESC, once time ran out
      {"\x1b\x1b", {0x1b, 0x1b}},
      {"\x1bq", {0x1b, 'q'}},
      {"\x1b[A", {0, SCAN_UP}},
      {"\x1b[B\x1b[C\x1b[D", {0, SCAN_DOWN, 0, SCAN_RIGHT, 0, SCAN_LEFT}},
      {"\x1bOA", {0, SCAN_UP}},  // application cursor keys
      {"\x1b[H\x1b[F", {0, SCAN_HOME, 0, SCAN_END}},
      {"\x1b[1~\x1b[4~", {0, SCAN_HOME, 0, SCAN_END}},
      {"\x1b[2~\x1b[3~", {0, SCAN_INSERT, 0, SCAN_DELETE}},
      {"\x1b[5~\x1b[6~", {0, SCAN_PAGE_UP, 0, SCAN_PAGE_DOWN}},
      {"\x1bOP\x1bOS", {0, SCAN_F1, 0, SCAN_F1 + 3}},
      {"\x1b[15~\x1b[21~", {0, SCAN_F1 + 4, 0, SCAN_F1 + 9}},
      {"\x1b[23~\x1b[24~", {0, SCAN_F11, 0, SCAN_F12}},
      {"\x1b[[A\x1b[[E", {0, SCAN_F1, 0, SCAN_F1 + 4}},  // Linux console
      {"\x1b[1;5A", {0, SCAN_UP}},                       // modifiers do not matter
      {"\x1b[3;2~", {0, SCAN_DELETE}},
      {"\x1b[Z", {0, SCAN_BACK_TAB}},
      {"\x1b[200~x", {'x'}},           // unknown sequences vanish
      {"\x1b[<0;3;4Mx", {'x'}},        // a mouse report
      {"\x1b[I", {}},                  // focus in
      {"\x1b[\r", {0x1b, '[', '\r'}},  // ESC and [ typed quickly
      {"\x1bO\r", {0x1b, 'O', '\r'}},
      {"\x1bOx", {0x1b, 'O', 'x'}},
      {"\x1b[12\x1b[A", {0, SCAN_UP}},    // a broken sequence is dropped
      {"\x1b[1234567890123456789A", {}},  // over-long: dropped, no key
      {"\x1b\x7f", {0x1b, 0x08}},
      {"\x82\xa0", {0x82, 0xa0}},  // bytes pass raw without UTF-8
      // Operating-system commands vanish whole, with either ending.
      {"\x1b]0;rbq\x07x", {'x'}},
      {"\x1b]52;c;cmJxCg==\x1b\\q", {'q'}},
      {"\x1b]8;;http://h/\x1b\\r\x1b]8;;\x1b\\", {'r'}},
      {"\x1b]2;title\x1b[A", {0, SCAN_UP}},  // an ESC that is no ST ends it too
      {"\x1b]", {0x1b, ']'}},                // ESC and ] typed quickly
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.bytes;
}

TEST(KeyDecoder, Utf8TypingBecomesShiftJis) {
  struct {
    std::string bytes;
    keys expected;
  } cases[] = {
      {"あ", {0x82, 0xa0}},
      {"a漢\r", {'a', 0x8a, 0xbf, '\r'}},
      {"é\r", {'\r'}},  // no Shift_JIS form
      {"\x1b[A漢", {0, SCAN_UP, 0x8a, 0xbf}},
      {"\x1b[24~", {0, SCAN_F12}},         // 0x86 is a code, not UTF-8
      {"\xe6\x1b[Ax", {0, SCAN_UP, 'x'}},  // ESC breaks a character
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes, true), c.expected) << c.bytes;
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  key_decoder decoder;
  std::deque<int> keys;
  decoder.feed(0x1b, keys);
  EXPECT_TRUE(decoder.pending());
  decoder.feed('[', keys);
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(keys.empty());
  decoder.feed('A', keys);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(keys, (std::deque<int>{0, SCAN_UP}));
}

}  // namespace
}  // namespace velk
