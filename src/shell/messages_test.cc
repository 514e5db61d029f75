/*
 * Checks the loading of string.rc and the printf-style formatting of message texts. The loader
 * tests write a small rc file under the test's home, call load_messages and compare what msg
 * returns, or the exact bytes a report leaves on con.screen. The formatter tests need neither file
 * nor console: they pass a 130-byte buffer to format_text and compare the result.
 */
#include "shell/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/file_util.h"
#include "shell/string_rc.h"
#include "testing/fakes.h"

namespace velk {
namespace {

class MessagesTest : public velk_test {
 protected:
  void write_rc(const std::string& text) { write_file(home("rc/string.rc"), text); }
};

TEST_F(MessagesTest, LoadsNumberedLinesWithEscapes) {
  // The line " 2 ignored" begins with a blank, so the digit check on the first character skips it
  // and number 2 is still free for the next line.
  write_rc(
      "; comment\r\n\r\n0 \"zero\"\r\n1 \"a!\\b\"\r\n 2 ignored\r\n2 \"100!!\"\r\n3\r\n4 "
      "\"x!\"\r\n");
  ASSERT_TRUE(load_messages());
  EXPECT_STREQ("zero", msg(0));
  EXPECT_STREQ(
      "a\x1b"
      "b",
      msg(1));
  EXPECT_STREQ("100!", msg(2));
  EXPECT_STREQ("", msg(3));        // no quotes: empty, and 4 still follows
  EXPECT_STREQ("x", msg(4));       // a lone "!" at the end stands for nothing
  EXPECT_STREQ("zero", msg(150));  // never reached: offset 0
  EXPECT_STREQ("", msg(201));
}

TEST_F(MessagesTest, EmptyFileLoads) {
  write_rc("");
  ASSERT_TRUE(load_messages());
  // Table and area are both zeroed, so each number points at offset 0, which holds a NUL.
  EXPECT_STREQ("", msg(0));
  EXPECT_STREQ("", msg(200));
}

TEST_F(MessagesTest, OutOfOrderReportsTheLinePosition) {
  struct {
    const char* text;
    const char* report;
  } cases[] = {
      {"; c\r\n\r\n1 \"one\"\r\n", "string.rc: Illegal line (3).  ...Stop."},
      {"0 \"a\"\r\n0 \"again\"\r\n", "string.rc: Illegal line (2).  ...Stop."},
      {"0 \"a\"\r\n2 \"gap\"\r\n", "string.rc: Illegal line (2).  ...Stop."},
  };
  for (const auto& c : cases) {
    write_rc(c.text);
    con.clear();
    EXPECT_FALSE(load_messages()) << c.text;
    EXPECT_EQ(std::string(c.report) + "\r\n\r\n", con.screen) << c.text;
  }
}

TEST_F(MessagesTest, CutsTextAfter129Characters) {
  write_rc("0 \"" + std::string(200, 'x') + "\"\r\n");
  ASSERT_TRUE(load_messages());
  EXPECT_EQ(std::string(129, 'x'), msg(0));
}

TEST_F(MessagesTest, StopsAfter200AndIgnoresTheRest) {
  std::string text;
  for (int n = 0; n <= 200; ++n) text += std::to_string(n) + " \"m" + std::to_string(n) + "\"\r\n";
  text += "201 \"x\"\r\n7 malformed\r\n";
  write_rc(text);
  ASSERT_TRUE(load_messages());
  EXPECT_STREQ("m200", msg(200));
}

TEST_F(MessagesTest, OverflowOfTheTextArea) {
  // Each text takes 101 bytes with its NUL, so 0 to 48 fill 4949 of the 5000 bytes and number 49
  // overflows after 51 characters.
  std::string text;
  for (int n = 0; n <= 60; ++n)
    text += std::to_string(n) + " \"" + std::string(100, 'a') + "\"\r\n";
  write_rc(text);
  EXPECT_FALSE(load_messages());
  EXPECT_EQ("STR buffer overflow.\r\n", con.screen);
}

TEST_F(MessagesTest, MissingFileIsAFileError) {
  EXPECT_FALSE(load_messages());
  EXPECT_EQ("\r\nFile Error: Can't open < " + home("rc/string.rc") + " >\r\n\r\n", con.screen);
}

TEST_F(MessagesTest, BinaryGarbageAndLongLinesAreIgnored) {
  std::string text = "0 \"ok\"\r\n";
  // The bytes run through all 256 values, and a line feed (10) is followed by 47, a slash, so no
  // digit comes right after one.
  for (int i = 0; i < 3000; ++i) text.push_back(char((i * 37) % 256));
  text += "\r\n" + std::string(5000, '"') + "\r\n";
  write_rc(text);
  EXPECT_TRUE(load_messages());
  EXPECT_STREQ("ok", msg(0));
  EXPECT_EQ("", con.screen);
}

TEST(FormatText, ArgumentsByTheirOwnType) {
  struct {
    const char* pattern;
    std::initializer_list<fmt_arg> args;
    const char* expected;
  } cases[] = {
      {"%d of %d", {3, 7}, "3 of 7"},
      {"[%4d]", {12}, "[  12]"},
      {"%02d/%02d/%02d", {97, 5, 12}, "97/05/12"},
      {"%s %ld", {"A:", 1234L}, "A: 1234"},
      {" %lu %s", {5000ul, "bytes"}, " 5000 bytes"},
      {"%d", {"text"}, "0"},   // a text where a number is wanted
      {"%s", {42}, "42"},      // a number where a text is wanted
      {"%n%s%x", {"a"}, "a"},  // %n writes nothing; missing arguments print nothing
      {"100%%", {}, "100%"},
      {"%s and %s", {"one"}, "one and "},
      {"%-5s|", {"ab"}, "ab   |"},
      {"%c", {'x'}, "x"},
  };
  for (const auto& c : cases) {
    char out[130];
    format_text(out, sizeof out, c.pattern, c.args);
    EXPECT_STREQ(c.expected, out) << c.pattern;
  }
}

TEST(FormatText, CutsAt129WithoutSplittingACharacter) {
  char out[130];
  std::string long_text(127, 'a');
  // The text is now 131 bytes: the first pair fills positions 127 and 128, and the second is
  // dropped whole, leaving the last byte for the NUL.
  long_text += "\x88\x9f\x88\x9f";
  format_text(out, sizeof out, "%s", {long_text.c_str()});
  EXPECT_EQ(std::string(127, 'a') + "\x88\x9f", out);
  format_text(out, sizeof out, "%s", {std::string(300, 'z').c_str()});
  EXPECT_EQ(129u, std::string(out).size());
}

}  // namespace
}  // namespace velk
