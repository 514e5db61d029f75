// The shipped string.rc and config.rc of every language: they load, their
// key words are told apart by the program's own matching, every setting a
// config.rc names is recognised, and the texts fit where they are shown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/config.h"
#include "shell/config_rc.h"
#include "shell/messages.h"
#include "shell/string_rc.h"
#include "shell/text_util.h"
#include "testing/fakes.h"

namespace velk {
namespace {

struct language {
  const char* name;
  const char* dir;  // beside rc/ in the source tree
};
const language LANGUAGES[] = {{"en", "rc/"}, {"ja", "rc/ja/"}};
void PrintTo(const language& l, std::ostream* os) { *os << l.name; }

// Every key of the config.rc table, with the numbers of Part order.
const int KEYS[] = {122, 123, 130, 131, 132, 133, 134, 135, 140, 142, 155,
                    156, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169};

// Messages shown as a line or a prompt in a menu, a list or a report.
// Excluded: the key texts, the shell command, the bullets and the mode word.
std::string format_line(const char* pattern, std::initializer_list<fmt_arg> args) {
  char out[256];
  return format_text(out, sizeof out, pattern, args);
}

bool shown_on_screen(int n) {
  if (n >= 116) return false;
  return n != 100;
}

class ShippedRcTest : public velk_test, public ::testing::WithParamInterface<language> {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    std::string dir = std::string(VELK_SOURCE_DIR) + "/" + GetParam().dir;
    string_rc = read_file(dir + "string.rc");
    config_rc = read_file(dir + "config.rc");
    write_file(home("rc/string.rc"), string_rc);
    write_file(home("rc/config.rc"), config_rc);
    ASSERT_TRUE(load_messages()) << con.screen;
  }
  std::string string_rc, config_rc;
};

TEST_P(ShippedRcTest, EveryUsedMessageHasAText) {
  // The numbers of the catalogue.
  std::vector<int> used;
  for (int n = 0; n <= 3; ++n) used.push_back(n);
  for (int n = 5; n <= 43; ++n) used.push_back(n);
  for (int n = 45; n <= 96; ++n) used.push_back(n);
  for (int n = 100; n <= 115; ++n) used.push_back(n);
  for (int n : KEYS) used.push_back(n);
  for (int n = 154; n <= 156; ++n) used.push_back(n);
  for (int n = 179; n <= 183; ++n) used.push_back(n);
  for (int n : used) EXPECT_STRNE("", msg(n)) << "message " << n;
}

TEST_P(ShippedRcTest, ModeWordIsNotVoiceAndTheListHeaderIsAComment) {
  EXPECT_FALSE(equal_nocase(msg(100), "Voice"));
  EXPECT_EQ(';', msg(56)[0]);
  EXPECT_EQ(nullptr, std::strchr(msg(56), '\n'));
}

// A key that began another would also take that key's lines.
TEST_P(ShippedRcTest, NoKeyWordMatchesTheLineOfAnother) {
  char value[130];
  for (int a : KEYS) {
    for (int b : KEYS) {
      std::string line = std::string(msg(b)) + " = y";
      EXPECT_EQ(a == b, config_value(value, line.c_str(), msg(a), 80))
          << "key " << a << " on the line of key " << b << ": " << line;
    }
  }
}

// A config.rc in the language's key words, each setting away from its
// default: every one of them must arrive in the record.
TEST_P(ShippedRcTest, EverySettingNamedByItsKeyIsSet) {
  auto line = [](int key, const char* value) {
    return std::string(msg(key)) + " = " + value + "\r\n";
  };
  std::string text = line(122, "euc") + line(123, "PC98") + line(130, "v1") + line(131, "e1") +
                     line(132, "p1") + line(133, "g1") + line(134, "j1") + line(135, "b1") +
                     line(140, "/l") + line(142, "/d1") + line(142, "/d2") + line(155, "33") +
                     line(156, "77");
  // The option bits, each the other way round from its default.
  settings_record defaults;
  default_settings(defaults);
  for (int k = 0; k < 10; ++k) text += line(160 + k, (defaults.flags >> k) & 1 ? "n" : "y");
  write_file(home("rc/config.rc"), text);
  ASSERT_TRUE(parse_config());
  EXPECT_EQ(3, settings.kanji_code);
  EXPECT_EQ(0x98, settings.machine);
  EXPECT_STREQ("v1", settings.viewer_cmd);
  EXPECT_STREQ("e1", settings.editor_cmd);
  EXPECT_STREQ("p1", settings.print_cmd);
  EXPECT_STREQ("g1", settings.gif_viewer_cmd);
  EXPECT_STREQ("j1", settings.jpeg_viewer_cmd);
  EXPECT_STREQ("/l/", settings.local_dir);
  EXPECT_EQ(3, settings.data_dir_count);
  EXPECT_EQ(33, settings.screen_lines);
  EXPECT_EQ(77, settings.size_limit_kb);
  EXPECT_EQ(uint16_t(~defaults.flags & 0x3FF), settings.flags);
}

// Both languages' shipped config.rc say the same, each in its own words.
TEST_P(ShippedRcTest, ShippedConfigGivesTheSameSettingsInEveryLanguage) {
  ASSERT_TRUE(parse_config());
  settings_record expected;
  default_settings(expected);
  EXPECT_EQ(0, settings.kanji_code);
  EXPECT_EQ(0x44, settings.machine);
  EXPECT_EQ(1, settings.data_dir_count);
  EXPECT_STREQ("velk-view", settings.viewer_cmd);
  EXPECT_STREQ("velk-edit", settings.editor_cmd);
  EXPECT_STREQ("velk-print", settings.print_cmd);
  EXPECT_STREQ("", settings.gif_viewer_cmd);
  EXPECT_STREQ("", settings.jpeg_viewer_cmd);
  EXPECT_STREQ("", settings.local_dir);
  EXPECT_EQ(24, settings.screen_lines);
  EXPECT_EQ(50, settings.size_limit_kb);
  EXPECT_EQ(0x3F7, settings.flags);  // every option on but ShowUrl
}

// What a menu, list or report line shows fits the 79 columns of the screen
// with the widest numbers put in; formatted texts stay within msg_buffer.
TEST_P(ShippedRcTest, TextsFitTheScreenLine) {
  for (int n = 0; n <= 200; ++n) {
    if (!shown_on_screen(n)) continue;
    std::string text = msg(n);
    size_t width = text.size();
    for (const char* conv : {"%ld", "%lu", "%d", "%s", "%02d"}) {
      for (size_t at = text.find(conv); at != std::string::npos; at = text.find(conv, at + 1)) {
        width -= std::strlen(conv);
        if (conv[1] != 's') width += conv[1] == 'l' ? 10 : 5;
      }
    }
    EXPECT_LE(width, 79u) << "message " << n << ": " << text;
  }
}

// The column captions of the three list views stand over the columns of
// their list lines, and the rules under them cross at the same places.
TEST_P(ShippedRcTest, ListCaptionsLineUpWithTheirRows) {
  struct view {
    int caption, rule;
    std::string row;  // a list line as the view prints it
  } views[] = {
      {20, 21, format_line("%4d| %s", {12, "Weather"})},
      {23, 24, format_line("%4d|%s|%4d|%c| %s", {7, " ****** ", 13, 'h', "Welcome"})},
      {26, 27, format_line("%4d|%4s| %s", {3, "href", "Label"})},
  };
  for (const view& v : views) {
    std::string caption = msg_format(v.caption, {"Title"});
    std::string rule = msg(v.rule);
    auto bars = [](const std::string& s, char c) {
      std::vector<size_t> at;
      for (size_t i = 0; i < s.size(); ++i) {
        if (is_lead_byte((unsigned char)s[i]))
          ++i;
        else if (s[i] == c)
          at.push_back(i);
      }
      return at;
    };
    EXPECT_EQ(bars(v.row, '|'), bars(caption, '|')) << "message " << v.caption << ": " << caption;
    EXPECT_EQ(bars(v.row, '|'), bars(rule, '+')) << "message " << v.rule;
    EXPECT_EQ(v.row.rfind("| ") + 2, caption.find("Title")) << caption;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedRcTest, ::testing::ValuesIn(LANGUAGES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velk
