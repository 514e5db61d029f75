/*
 * Checks the tag name lookup, the attribute reader and the numeral writers, some on tables of
 * fixed cases and some against plainer reference steps. The comparing tests build texts from short
 * pieces or by counting through lengths, offsets and letter cases, and stop at the first
 * difference from the reference. Where a search has a byte form and a block form, both get the
 * same input and must agree. Random texts come from fixed seeds, so a failure comes back on the
 * next run.
 */
#include "convert/tags.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "shell/text_util.h"

namespace velk {
namespace {

TEST(Tags, Numbers) {
  // A blank or a line feed ends the name but a "/" does not, so "br/" is looked up whole and gives
  // -1. Double quotes around the name are dropped, which makes the quoted p number 30.
  struct {
    const char* text;
    int number;
  } cases[] = {
      {"html", 0},
      {"BODY bgcolor=x", 2},
      {"a href=x", 9},
      {"blockquote", 8},
      {"h6", 24},
      {"area alt=x", 38},
      {"Center", 33},
      {"br/", -1},
      {"\"p\" x", 30},
      {"", -1},
      {"h7", -1},
      {"img\nsrc=x", 29},
      // Names that share the first eight bytes of the longest one.
      {"BLOCKQUOTE", 8},
      {"blockquo", -1},
      {"blockquot", -1},
      {"blockquotx", -1},
      {"blockquoteq", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.number, tag_number(c.text)) << c.text;
}

TEST(Tags, EveryNameInAnyCase) {
  for (int i = 0; TAG_NAMES[i][0]; ++i) {
    std::string upper = TAG_NAMES[i];
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(i, tag_number(TAG_NAMES[i]));
    EXPECT_EQ(i, tag_number((upper + " x=1").c_str()));
  }
  // Counting up to the empty name checks the end mark that word_index needs and the 39 by which
  // the next test picks its names.
  EXPECT_EQ(39, [] {
    int n = 0;
    while (TAG_NAMES[n][0]) ++n;
    return n;
  }());
}

// The packed lookup against its definition, the name as the attribute
// reader reads it looked up in the table, over names built to sit on its edges.
TEST(Tags, NumbersAsTheTableSays) {
  std::mt19937 rng(7);
  const char* const pieces[] = {"\"", " ", ">", "\t", "\n", "\r", "x", "A", "/", "=", "\x82\xa0"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int parts = 1 + int(rng() % 4);
    for (int k = 0; k < parts; ++k) {
      if (rng() % 2) {
        std::string name = TAG_NAMES[rng() % 39];
        for (char& c : name)
          if (rng() % 3 == 0) c = char(std::toupper(static_cast<unsigned char>(c)));
        text += name;
      } else {
        text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
      }
    }
    // At most four parts of at most ten bytes make 40 bytes, so TAG_NAME_MAX never cuts the name
    // and both lookups see the same one.
    char name[TAG_NAME_MAX + 1];
    copy_attr_value(name, text.c_str(), TAG_NAME_MAX);
    ASSERT_EQ(word_index(name, TAG_NAMES), tag_number(text.c_str())) << text;
  }
}

TEST(Tags, Attributes) {
  // The first occurrence must have a blank before it, and no later one is tried: with salt.gif the
  // search ends at the alt inside salt. Only double quotes keep a blank in the value, so 'a b'
  // yields 'a with its quote, and ">" ends a value too.
  struct {
    const char* text;
    const char* name;
    int present;
    const char* value;
  } cases[] = {
      {"img alt=Logo src=a.gif", "alt", 1, "Logo"},
      {"IMG ALT=x", "alt", 1, "x"},
      {"img title=xalt=y", "alt", 0, ""},  // only the first occurrence counts
      {"img src=\"salt.gif\" alt=y", "alt", 0, ""},
      {"a href = x", "href", 0, ""},  // a blank after "=" is empty
      {"a href=\"a b\" x", "href", 1, "a b"},
      {"a href='a b'", "href", 1, "'a"},
      {"a name", "name", 0, ""},
      {"a\nhref=x", "href", 0, ""},  // only a blank counts before the name
      {"hr width=50%>", "width", 1, "50%"},
  };
  for (const auto& c : cases) {
    char value[129];
    EXPECT_EQ(c.present, tag_attribute(value, c.text, c.name, 128)) << c.text;
    EXPECT_STREQ(c.value, value) << c.text;
  }
  // Four bytes and the end NUL fill small exactly; a value cut short still counts as present.
  char small[5];
  EXPECT_EQ(1, tag_attribute(small, "img alt=abcdefgh", "alt", 4));
  EXPECT_STREQ("abcd", small);
}

// The attribute reader's answers, one text looked at for several names in
// turn, against the plain steps: the first occurrence of the name, a blank
// before it, a '=' somewhere after it, the value after that '='. The text
// is read alone and, as the converter's tags are, at the start of a buffer
// whose bytes after its end hold other text, with both forms of the search.
TEST(Tags, AttributesAsThePlainStepsSay) {
  auto plain = [](char* result, const char* text, const char* name, int max) {
    result[0] = '\0';
    int at = find_text(text, name, true);
    // Both -1, no occurrence, and 0, where no byte stands before the name, are refused before
    // text[at - 1] is read.
    if (at <= 0 || text[at - 1] != ' ') return 0;
    // The search starts at the name's own first byte, so a name such as "=x" supplies the '='
    // itself. The '=' may also belong to a later attribute: looking for name in "a name href=x"
    // gives x.
    const char* eq = std::strchr(text + at, '=');
    if (!eq) return 0;
    copy_attr_value(result, eq + 1, max);
    return int(result[0] != '\0');
  };
  std::mt19937 rng(11);
  const char* const pieces[] = {" ",
                                "  ",
                                "\t",
                                "=",
                                "\"",
                                "a",
                                "A",
                                "l",
                                "L",
                                "g",
                                "align",
                                "ALIGN",
                                "alig",
                                "al",
                                "name",
                                "Href",
                                "h",
                                "\x82\xa0",
                                "\x83\x61",
                                "\x83\x41",
                                "\x83",
                                "x",
                                "#",
                                "\x82name",
                                "a=b",
                                "x.html",
                                "\xe0",
                                "=x",
                                "NAME",
                                "HREF=",
                                "\x81",
                                "\x81href",
                                "hrefx",
                                "alignment",
                                "\r\n",
                                "wIdTh",
                                "value",
                                "\x88\x9f",
                                "\x82"
                                "Al",
                                "\x82\x82"
                                "al"};
  // Names that do not open with two letters, such as "1n", "=x" or the single "a", skip the letter
  // pair search and start from place 0. "hrefhref" just fits the eight-byte comparison, while
  // "alignment" and "abcdefghi" are one byte too long for it.
  const char* const names[] = {"align",
                               "name",
                               "href",
                               "a",
                               "al",
                               "a=b",
                               "=x",
                               "\x83\x41",
                               "1n",
                               "x",
                               "HREF",
                               "Name",
                               "ALIGN",
                               "width",
                               "value",
                               "alignment",
                               "hrefhref",
                               "abcdefghi"};
  for (int round = 0; round < 20000; ++round) {
    std::string text = round % 3 ? "a" : "";
    for (int k = int(rng() % (round % 2 ? 8 : 24)); k > 0; --k)
      text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    // The NUL becomes part of the string and at least 39 bytes follow it. The block search needs
    // 17 readable bytes from its position, so it runs here even on an empty text.
    std::string buffer = text + '\0';
    while (buffer.size() < text.size() + 40)
      buffer += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    attribute_text attrs(text.c_str());
    attribute_text in_buffer(buffer.c_str(), int(buffer.size()));
    for (int look = 0; look < 3; ++look) {
      const char* name = names[rng() % (sizeof names / sizeof *names)];
      int max = look == 2 ? 1 + int(rng() % 4) : 128;
      char expected[129], got[129], fresh[129];
      int want = plain(expected, text.c_str(), name, max);
      ASSERT_EQ(want, attrs.value(got, attribute_name(name), max)) << text << " / " << name;
      ASSERT_STREQ(expected, got) << text << " / " << name;
      ASSERT_EQ(want, tag_attribute(fresh, text.c_str(), name, max)) << text << " / " << name;
      ASSERT_STREQ(expected, fresh) << text << " / " << name;
      // The expected place is compared as an offset, since text and buffer lie at different
      // addresses. It is the byte after the '=', even when the value there is empty and value
      // would return 0.
      const char* eq = nullptr;
      if (int at = find_text(text.c_str(), name, true); at > 0 && text[size_t(at) - 1] == ' ')
        eq = std::strchr(text.c_str() + at, '=');
      for (scan_path path : {PATH_PLAIN, PATH_VECTOR}) {
        const char* v = in_buffer.value_at(attribute_name(name), path);
        ASSERT_EQ(eq ? eq + 1 - text.c_str() : -1, v ? v - buffer.c_str() : -1)
            << text << " / " << name << " path " << path;
      }
    }
  }
}

// The search for the first two letters of a name, both forms, against a
// look at every position: a pair at every offset of texts of every length
// over three blocks, from every place, with a pair after the end, which
// must not count, and nothing read past the bytes given.
TEST(Tags, LetterPairAsEveryPositionSays) {
  auto every_position = [](const unsigned char* t, int from) {
    for (int i = from; t[i]; ++i)
      if (ascii_lower(char(t[i])) == 'a' && ascii_lower(char(t[i + 1])) == 'l') return i;
    return -1;
  };
  // Near misses for the fold with 0x20: '@' (0x40) becomes 0x60, one below 'a', while 0xe1 and
  // 0xec differ from 'a' and 'l' only in the top bit. In "aal" the pair starts at the second byte.
  const char* const pairs[] =
      {"al", "AL", "aL", "a", "l", "la", "\xe1l", "a\xec", "@l", "`l", "aal"};
  for (int n = 0; n <= 50; ++n)
    for (int at = 0; at <= n + 1; ++at)
      for (const char* pair : pairs)
        for (int readable : {n + 1, n + 20}) {
          // The vector holds exactly the readable bytes, so a memory checker can catch a read
          // beyond them. For n = 20 and readable 21 the block at 0 fits, but the one at 16 would
          // need 33, so the byte loop finishes; with 40 readable both blocks can run.
          std::vector<unsigned char> t(size_t(readable), 'x');
          for (size_t k = 0; pair[k] && at + k < t.size(); ++k)
            t[at + k] = static_cast<unsigned char>(pair[k]);
          // Written after the pair, so with at = n - 1 the end cuts it in two: an 'a' followed by
          // NUL is no match.
          t[size_t(n)] = '\0';
          if (n + 3 <= readable) t[size_t(n) + 1] = 'a', t[size_t(n) + 2] = 'l';
          for (int from : {0, at - 1, at, at + 1}) {
            // A start behind the NUL would break the precondition of find_letter_pair and could
            // find the pair planted there.
            if (from < 0 || from > n) continue;
            int want = every_position(t.data(), from);
            for (scan_path path : {PATH_PLAIN, PATH_VECTOR})
              ASSERT_EQ(want, find_letter_pair(t.data(), from, readable, 'a', 'l', path))
                  << n << " " << at << " " << pair << " from " << from << " path " << path;
          }
        }
}

// A name's eight-byte comparison against equal_nocase_n, over its bytes in
// every case with one byte changed to its neighbours.
TEST(Tags, NameComparedAsEqualNocaseSays) {
  const char* const names[] =
      {"align", "href", "alt", "width", "abcdefgh", "abcdefghi", "a=b", "x1"};
  const unsigned char changes[] = {0, '@', '[', '`', '{', 0x81, 0xc1, 0xe1, '=', ' '};
  for (const char* name : names) {
    attribute_name n(name);
    size_t len = std::strlen(name);
    // Each bit of cases turns one letter to upper case: for alt, 5 (binary 101) gives AlT. Nine
    // letters make 512 cases, so the cap cuts none of these names short.
    for (unsigned cases = 0; cases < (1u << len) && cases < 512; ++cases)
      for (size_t at = 0; at <= len; ++at)
        for (unsigned char change : changes) {
          char t[24] = "zzzzzzzzzzzzzzzzzzzzzzz";
          for (size_t k = 0; k < len; ++k)
            t[k] = (cases >> k) & 1 ? char(std::toupper(static_cast<unsigned char>(name[k])))
                                    : name[k];
          // With at equal to len nothing is changed, which tests the full match. A change of 0
          // flips the 0x20 bit, so a letter only switches case and still matches, while '@' or '['
          // must not.
          if (at < len) t[at] = change ? char(change) : char(t[at] ^ 0x20);
          bool want = equal_nocase_n(t, name, len);
          ASSERT_EQ(want, n.starts(t, true)) << name << " " << t;
          ASSERT_EQ(want, n.starts(t, false)) << name << " " << t;
        }
  }
}

TEST(Tags, Numerals) {
  // Roman numerals end at 999 and digits at 9999; outside 1 to these limits the result is the
  // empty text. Subtraction stays within one decimal place: 99 is XC and IX, not IC.
  struct {
    int n;
    const char* roman;
    const char* digits;
  } cases[] = {
      {1, "I", "1"},
      {4, "IV", "4"},
      {9, "IX", "9"},
      {14, "XIV", "14"},
      {40, "XL", "40"},
      {99, "XCIX", "99"},
      {388, "CCCLXXXVIII", "388"},
      {999, "CMXCIX", "999"},
      {1000, "", "1000"},
      {9999, "", "9999"},
      {10000, "", ""},
      {0, "", ""},
      {-3, "", ""},
  };
  for (const auto& c : cases) {
    char r[32], d[32];
    roman_numeral(c.n, r);
    decimal_digits(c.n, d);
    EXPECT_STREQ(c.roman, r) << c.n;
    EXPECT_STREQ(c.digits, d) << c.n;
  }
}

}  // namespace
}  // namespace velk
