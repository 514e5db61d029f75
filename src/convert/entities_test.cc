/*
 * Checks in-place decoding of character references, first pass by pass on whole strings, then on a
 * text that grows byte by byte. A character made by one pass waits for the next, so "&amp;lt;"
 * takes two passes to reach "<". The growing text is decoded in two buffers that must stay equal.
 */
#include "convert/entities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace velk {
namespace {

// Decoding happens inside the buffer, so text must be shorter than 256 bytes.
std::string decoded(const std::string& text) {
  char buffer[256];
  std::strcpy(buffer, text.c_str());
  decode_entities(buffer);
  return buffer;
}

TEST(DecodeEntities, OnePass) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&lt;b&gt;", "<b>"},
      {"&#60;&#62;&#34;&#38;", "<>\"&"},
      {"&quot;x&quot;", "\"x\""},
      {"a &amp; b", "a & b"},
      {"&LT;", "&LT;"},
      {"&nbsp;", "&nbsp;"},
      {"&lt", "&lt"},
      {"&", "&"},
      {"&&lt;", "&<"},
      {"&amp;lt;", "&lt;"},  // the made "&" waits for the next pass
      {"&amp;amp;", "&amp;"},
      {"\x88\x9f&gt;", "\x88\x9f>"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, decoded(c.in)) << c.in;
}

TEST(DecodeEntities, SecondPassTakesTheMadeAmpersand) {
  EXPECT_EQ("<", decoded(decoded("&amp;lt;")));
}

// Running the pass from the returned position after every appended byte
// gives what a whole pass before every byte gives.
TEST(DecodeEntities, StepwiseEqualsWholePasses) {
  const char* inputs[] = {
      "&amp;lt;b&amp;amp;gt;",
      "x&lt;&gt;&quot;&#34;&#3",
      "&&&amp;&&lt;;",
      "&am&amp;p;lt;",
      "a&b&c&quot&quot;",
      "&#38;#60;&#38;amp;lt;",
  };
  for (const char* input : inputs) {
    char whole[256] = {};
    char step[256] = {};
    int length = 0;
    int clean = 0;
    size_t n = std::strlen(input);
    for (size_t i = 0; i <= n; ++i) {
      decode_entities(whole);
      // After "&amp;" the made "&" sits at 0, so clean is 0 and the later "lt;" still completes
      // "<".
      clean = decode_entities_from(step, length, clean);
      ASSERT_STREQ(whole, step) << input << " at " << i;
      if (i == n) break;
      size_t w = std::strlen(whole);
      whole[w] = input[i];
      whole[w + 1] = '\0';
      step[length++] = input[i];
      // A pass that finds no "&" writes no terminator, so the append has to.
      step[length] = '\0';
    }
  }
}

}  // namespace
}  // namespace velk
