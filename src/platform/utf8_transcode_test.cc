#include "platform/utf8_transcode.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

std::string to_utf8(const std::string& sjis) {
  sjis_to_utf8 stage;
  std::string out;
  for (char c : sjis) stage.put(static_cast<unsigned char>(c), out);
  stage.finish(out);
  return out;
}

std::string to_sjis(const std::string& utf8) {
  utf8_to_sjis stage;
  std::string out;
  for (char c : utf8) stage.put(static_cast<unsigned char>(c), out);
  return out;
}

TEST(SjisToUtf8, Table) {
  struct {
    std::string sjis, utf8;
  } cases[] = {
      {"abc\r\n", "abc\r\n"},
      {"\x1b[7mX\x1b[m", "\x1b[7mX\x1b[m"},  // escape sequences pass
      {"\\~", "\\~"},                        // ASCII stays ASCII
      {"\x82\xa0\x83\x41", "あア"},
      {"\x88\x9f", "亜"},
      {"\xb1\xdf", "ｱﾟ"},            // half-width katakana
      {"\x81\x40", "\xe3\x80\x80"},  // ideographic space
      {"\x82\x1b[m", "?\x1b[m"},     // a lead byte cut by ESC
      {"x\x82", "x?"},               // a lead byte left at the end
      {"\x85\x40", "??"},            // an unmapped pair keeps its width
      {"\x80\xa0\xfd\xff", "????"},  // bytes that are no character
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf8(c.sjis), c.utf8) << c.sjis;
}

TEST(SjisToUtf8, HoldsLeadByteAcrossCalls) {
  sjis_to_utf8 stage;
  std::string out;
  stage.put(0x8a, out);
  EXPECT_TRUE(stage.holding());
  EXPECT_EQ(out, "");
  stage.put(0xbf, out);
  EXPECT_EQ(out, "漢");
  EXPECT_FALSE(stage.holding());
}

TEST(SjisToUtf8, EveryByteSequenceEndsWithoutHolding) {
  // No pair of bytes can leave the stage stuck or silent.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += 7) {
      sjis_to_utf8 stage;
      std::string out;
      stage.put(a, out);
      stage.put(b, out);
      stage.put('.', out);
      ASSERT_FALSE(stage.holding()) << a << " " << b;
      ASSERT_EQ(out.back(), '.') << a << " " << b;
    }
  }
}

TEST(Utf8ToSjis, Table) {
  struct {
    std::string utf8, sjis;
  } cases[] = {
      {"q\r", "q\r"},
      {"あ", "\x82\xa0"},
      {"漢字", "\x8a\xbf\x8e\x9a"},
      {"ｱ", "\xb1"},
      {"é", ""},    // not in Shift_JIS: dropped
      {"😀x", "x"},  // four bytes, not in Shift_JIS
      {"\xe3\x81"
       "a",
       "a"},                 // a broken sequence gives way to ASCII
      {"\x80\xbfz", "z"},    // stray continuation bytes
      {"\xc0\xaf", ""},      // an overlong form
      {"\xed\xa0\x80", ""},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(to_sjis(c.utf8), c.sjis) << c.utf8;
}

}  // namespace
}  // namespace velk
