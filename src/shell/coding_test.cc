// Tests of the record fields: numbers least-significant byte first, texts
// zero-filled with their terminator kept in the last byte.
#include "shell/coding.h"

#include <gtest/gtest.h>

#include <string>

namespace velk {
namespace {

TEST(CodingTest, NumbersAreLeastSignificantByteFirst) {
  uint8_t b[4] = {};
  put_u32le(b, 0x04030201u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), "\x01\x02\x03\x04");
  EXPECT_EQ(get_u32le(b), 0x04030201u);
  put_u16le(b, 0xFFFE);
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[1], 0xFF);
  EXPECT_EQ(get_s16le(b), -2);
}

TEST(CodingTest, TextFieldsOnDisk) {
  struct {
    const char* text;
    std::string bytes;  // the 6-byte field, then a guard byte left alone
  } cases[] = {
      {"", std::string(6, '\0') + "#"},
      {"ab", std::string("ab\0\0\0\0#", 7)},
      {"abcde", std::string("abcde\0#", 7)},
      {"abcdefgh", std::string("abcde\0#", 7)},  // cut, the terminator kept
  };
  for (const auto& c : cases) {
    uint8_t out[7];
    std::memset(out, 'x', 6);
    out[6] = '#';
    put_text_field(out, c.text, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 7), c.bytes) << c.text;
  }
}

TEST(CodingTest, TextFieldWithoutTerminatorIsCutOnReading) {
  const uint8_t in[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  char text[6];
  get_text_field(in, text, sizeof text);
  EXPECT_STREQ(text, "abcde");
  const uint8_t short_text[6] = {'h', 'i', 0, 'z', 'z', 'z'};
  get_text_field(short_text, text, sizeof text);
  EXPECT_STREQ(text, "hi");
}

}  // namespace
}  // namespace velk
