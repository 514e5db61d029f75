#include "convert/tags.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

#include "shell/text_util.h"

namespace velk {
namespace {

TEST(Tags, Numbers) {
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
    char name[TAG_NAME_MAX + 1];
    copy_attr_value(name, text.c_str(), TAG_NAME_MAX);
    ASSERT_EQ(word_index(name, TAG_NAMES), tag_number(text.c_str())) << text;
  }
}

TEST(Tags, Attributes) {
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
  char small[5];
  EXPECT_EQ(1, tag_attribute(small, "img alt=abcdefgh", "alt", 4));
  EXPECT_STREQ("abcd", small);
}

TEST(Tags, Numerals) {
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
