/*
 * Checks the text routines on strings that mix single bytes with two-byte characters, where a lead
 * byte and a valid second byte belong together. Small tables pin down the edge cases: each row is
 * copied into a local buffer, run through one routine and compared with the expected text. The
 * search and comparison routines are also run on random strings against slow reference versions
 * written out in the tests. Those generators have fixed seeds, so a failing string comes up again
 * on the next run.
 */
#include "shell/text_util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include <random>
#include <string>

namespace velk {
namespace {

// The one-range test of first bytes against the two ranges.
TEST(TextUtil, LeadBytes) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC), is_lead_byte((unsigned char)c))
        << c;
}

TEST(TextUtil, CopyTrimmed) {
  // Here max counts text bytes without the terminator: "abcdef" with 3 gives three letters.
  // Literals are split after some hex escapes because \x takes as many hex digits as follow, so
  // "\x1ab" would not be 0x1A and then b. The byte 0x7F is no valid second byte, so the 0x82
  // before it goes, but 0x7F itself stays.
  struct {
    const char* source;
    int max;
    const char* expected;
  } cases[] = {
      {"  a\tb\r\n", 10, "a b"},
      {"ab\x88\x9f", 3, "ab"},  // the double-byte character does not fit
      {"ab\x88\x9f", 4, "ab\x88\x9f"},
      {"abc\x88", 10, "abc"},         // a lead byte at the very end is dropped
      {"\t\t x  y  ", 20, "x  y  "},  // trailing blanks stay
      {"a\x1a"
       "b",
       5,
       "ab"},
      {"abcdef", 3, "abc"},
      {"", 5, ""},
      // A lead byte without a valid second byte is dropped alone.
      {"a\x82\nb", 10, "ab"},
      {"a\x82 b", 10, "a b"},
      {"a\x82\x7f"
       "b",
       10,
       "a\x7f"
       "b"},
      {"\xe0\x40\xfc\xfc", 10, "\xe0\x40\xfc\xfc"},
  };
  for (const auto& c : cases) {
    char out[64];
    int n = copy_trimmed(out, c.source, c.max);
    EXPECT_EQ(std::string(c.expected), out) << c.source;
    // The return value is the length of the copied text, not of the source.
    EXPECT_EQ(int(std::string(c.expected).size()), n) << c.source;
  }
}

TEST(TextUtil, DropControlBytes) {
  // The routine works in place, so each row is first copied to a writable array. Unlike
  // copy_trimmed it removes 0x7F as well. In "\x82\n" the lead byte has no partner and the newline
  // is a control byte, so both go; in "\x82\xfd" only the lead byte goes, since 0xFD cannot be a
  // second byte.
  struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a\r\nb", "ab"},
      {"a\tb", "a b"},
      {"\x1b[2Jx\x7fy\x01", "[2Jxy"},
      {"\x88\x9f\x82\n", "\x88\x9f"},
      {"\x82", ""},
      {"\x82\x41\x83\x7e", "\x82\x41\x83\x7e"},
      {"\x82\xfd", "\xfd"},
      {"\xa0\xdf", "\xa0\xdf"},  // half-width kana are single bytes
  };
  for (const auto& c : cases) {
    char text[32];
    std::strcpy(text, c.text);
    drop_control_bytes(text);
    EXPECT_EQ(std::string(c.expected), text) << c.text;
  }
}

TEST(TextUtil, TakeQuoted) {
  // The text taken runs from the first quote to the last one on the line, so inner quotes survive.
  // With fewer than two quotes the line becomes empty, and whatever follows the last quote, line
  // end included, is cut off.
  struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"12 \"a \"b\" c\" x", "a \"b\" c"},
      {"no quotes", ""},
      {"one \" only", ""},
      {"\"\"", ""},
      {"3 \"hello\"\r\n", "hello"},
  };
  for (const auto& c : cases) {
    char line[64];
    std::strcpy(line, c.line);
    take_quoted(line);
    EXPECT_STREQ(c.expected, line) << c.line;
  }
}

TEST(TextUtil, FindText) {
  // The result is a byte offset, or -1 when nothing matches; an empty pattern matches nowhere.
  EXPECT_EQ(1, find_text("xabcx", "ABC", true));
  EXPECT_EQ(-1, find_text("xabcx", "ABC", false));
  EXPECT_EQ(-1, find_text("abc", "", true));
  EXPECT_EQ(-1, find_text("ab", "abc", false));
  // 0x82 0xA0 is one character: "\xA0" must not match its second byte.
  EXPECT_EQ(-1, find_text("\x82\xA0z", "\xA0z", false));
  // The pair fills offsets 0 and 1, so the 0xA0 at offset 2 is a character of its own and may
  // start a match.
  EXPECT_EQ(2, find_text("\x82\xA0\xA0z", "\xA0z", false));
  EXPECT_EQ(4, find_text("a b %s c", "%s", false));
}

// The search that passes over bytes which cannot start the pattern finds
// what trying every character position finds.
TEST(TextUtil, FindTextAsEveryPositionSays) {
  // The reference tries the pattern at each character start and steps two bytes over a pair. The
  // bound is written as a sum because text.size() - pattern.size() would wrap around for a text
  // shorter than the pattern. At the last byte, text[i + 1] is the zero that std::string keeps at
  // its end.
  auto every_position = [](const std::string& text, const std::string& pattern, bool any_case) {
    if (pattern.empty()) return -1;
    for (size_t i = 0; i + pattern.size() <= text.size();) {
      bool match = any_case ? equal_nocase_n(text.c_str() + i, pattern.c_str(), pattern.size())
                            : text.compare(i, pattern.size(), pattern) == 0;
      if (match) return int(i);
      i += is_pair(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]))
               ? 2
               : 1;
    }
    return -1;
  };
  std::mt19937 rng(3);
  // Joining pieces at random also makes pairs across their borders: a lone 0x83 or 0x82 takes a
  // following "a" as its second byte. "@" and "`" differ by 0x20 just as the two cases of a letter
  // do, yet must never match each other.
  const char* const pieces[] = {"a",
                                "A",
                                "n",
                                "N",
                                "e",
                                "=",
                                " ",
                                "\x82\xa0",
                                "\x82",
                                "\x83\x41",
                                "\x83\x61",
                                "\x81",
                                "1",
                                "@",
                                "`"};
  const char* const patterns[] = {"name", "AN", "a", "\x41", "\xa0", "n\x82", "@", "`a", "1n"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Odd rounds join up to 11 pieces and even rounds up to 59; no pieces at all gives the empty
    // text.
    for (int k = int(rng() % (round % 2 ? 12 : 60)); k > 0; --k)
      text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    const char* pattern = patterns[rng() % (sizeof patterns / sizeof *patterns)];
    bool any_case = rng() % 2;
    ASSERT_EQ(every_position(text, pattern, any_case), find_text(text.c_str(), pattern, any_case))
        << text << " / " << pattern << " " << any_case;
  }
}

// A search kept to the first bytes finds the first occurrence when it ends
// within them, and nothing else.
TEST(TextUtil, FindTextWithinAsTheWholeSearchSays) {
  std::mt19937 rng(5);
  const char* const pieces[] =
      {"a", "N", "e", "=", " ", "\x82\xa0", "\x82", "\x83\x61", "\x83\x41", "x"};
  const char* const patterns[] = {"name", "a", "AN", "\x83\x41", "\xa0", "=x"};
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (int k = int(rng() % 24); k > 0; --k)
      text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    const char* pattern = patterns[rng() % (sizeof patterns / sizeof *patterns)];
    bool any_case = rng() % 2;
    int whole = find_text(text.c_str(), pattern, any_case);
    size_t plen = std::strlen(pattern);
    for (size_t n = 0; n <= text.size(); ++n) {
      // A hit at offset 3 with a four-byte pattern is expected from n = 7 on and is -1 for smaller
      // n. If the first occurrence ends beyond n, so does every later one, because all have the
      // same length; the whole search therefore settles each n.
      int expected = whole >= 0 && size_t(whole) + plen <= n ? whole : -1;
      ASSERT_EQ(expected, find_text_within(text.c_str(), n, pattern, plen, any_case))
          << text << " / " << pattern << " " << n;
    }
  }
}

// The comparison against a walk over a's characters: a pair's bytes as they
// are, any other byte with letter case ignored.
TEST(TextUtil, EqualNocaseAsTheCharactersSay) {
  // Only a decides where pairs lie, and b is compared at the same offsets. A lead byte that is the
  // last byte of a counts as a single byte, so nothing past the compared length has a say.
  auto by_characters = [](const std::string& a, const std::string& b) {
    for (size_t i = 0; i < a.size();) {
      auto x = static_cast<unsigned char>(a[i]);
      if (i + 1 < a.size() && is_pair(x, static_cast<unsigned char>(a[i + 1]))) {
        if (a.compare(i, 2, b, i, 2) != 0) return false;
        i += 2;
      } else {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
        ++i;
      }
    }
    return true;
  };
  std::mt19937 rng(9);
  // The pieces sit on the borders where a shortcut would go wrong: the neighbours of the letters
  // (@, [, `, {) and the values around the ends of the second-byte range, such as 0x7F, 0x80, 0xFC
  // and 0xFD.
  const char* const pieces[] = {"a",
                                "A",
                                "z",
                                "Z",
                                "@",
                                "[",
                                "`",
                                "{",
                                "\x83",
                                "\x41",
                                "\x61",
                                "\x7f",
                                "\x80",
                                "\xa0",
                                "\xe0",
                                "\xfc",
                                "\xfd",
                                "\x40",
                                "="};
  for (int round = 0; round < 20000; ++round) {
    std::string a, b;
    for (int k = int(rng() % 8); k > 0; --k) {
      const char* piece = pieces[rng() % (sizeof pieces / sizeof *pieces)];
      a += piece;
      // b mostly follows a, its letters in either case.
      std::string other = rng() % 4 ? piece : pieces[rng() % (sizeof pieces / sizeof *pieces)];
      // Flipping bit 0x20 turns 0x41 into 0x61 and back. It also hits letters that end up as
      // second bytes, where the change must make the strings differ.
      if (rng() % 2)
        for (char& c : other)
          if (std::isalpha(static_cast<unsigned char>(c))) c = char(c ^ 0x20);
      b += other;
    }
    // Both comparisons go through a.size() bytes of b, so the lengths must agree.
    b.resize(a.size(), 'x');
    ASSERT_EQ(by_characters(a, b), equal_nocase_n(a.c_str(), b.c_str(), a.size()))
        << a << " / " << b;
  }
}

// Letter case is ignored for single-byte letters only: ア is 0x83 0x41, ヂ 0x83 0x61.
TEST(TextUtil, AnyCaseLeavesSecondBytesAlone) {
  EXPECT_EQ(-1, find_text("x\x83\x61", "\x83\x41", true));
  EXPECT_EQ(1, find_text("x\x83\x41", "\x83\x41", true));
  // The pair matches byte for byte, and only the single byte after it, 0x42 against 0x62, is
  // compared without case.
  EXPECT_EQ(0, find_text("\x83\x41\x42", "\x83\x41\x62", true));  // B, b
  EXPECT_FALSE(starts_with_nocase("\x83\x61=1", "\x83\x41"));
  EXPECT_TRUE(starts_with_nocase("\x83\x41x=1", "\x83\x41X"));
  EXPECT_FALSE(starts_with_nocase("ab", "abc"));
  EXPECT_FALSE(equal_nocase("\x83\x61", "\x83\x41"));
  EXPECT_TRUE(equal_nocase("pc98", "PC98"));
  EXPECT_FALSE(equal_nocase("pc9", "PC98"));
}

TEST(TextUtil, CopyAttrValue) {
  // A quoted value runs to the closing quote and may hold blanks and ">", while line ends inside
  // it are dropped. An unquoted value stops at the first blank or ">".
  struct {
    const char* source;
    int max;
    const char* expected;
  } cases[] = {
      {"\"a b\" c", 10, "a b"},
      {"a b", 10, "a"},
      {"x.html>rest", 10, "x.html"},
      {"\"a\r\nb>\"", 10, "ab>"},
      {"abcdef", 3, "abc"},
  };
  for (const auto& c : cases) {
    char out[32];
    copy_attr_value(out, c.source, c.max);
    EXPECT_STREQ(c.expected, out) << c.source;
  }
}

TEST(TextUtil, WordIndexAndComments) {
  // The empty string ends the table. A word must match in full, so the trailing blank in "sjis "
  // makes it unknown.
  const char* const table[] = {"auto", "jis", "sjis", "euc", ""};
  EXPECT_EQ(2, word_index("SJIS", table));
  EXPECT_EQ(-1, word_index("sjis ", table));
  EXPECT_TRUE(is_comment_line('\n'));
  EXPECT_TRUE(is_comment_line(';'));
  EXPECT_TRUE(is_comment_line('#'));
  EXPECT_FALSE(is_comment_line(' '));
}

TEST(TextUtil, CopyTextNeverSplitsACharacter) {
  // The size given here includes the terminator, unlike the max of copy_trimmed. Four bytes leave
  // room for three of text, and the pair after "ab" would need two of the one left.
  char out[4];
  copy_text(out, "ab\x88\x9f", sizeof out);
  EXPECT_STREQ("ab", out);
}

}  // namespace
}  // namespace velk
