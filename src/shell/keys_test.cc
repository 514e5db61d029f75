/*
 * Feeds scripted keys to the readers through the fake console and compares both the result and the
 * exact echo. The larger tests are tables: a row sets the modes, types its keys and states what
 * must come back. Double-byte characters are written as raw bytes, since the readers must take
 * both bytes together and never mistake the second for a command. Settings, voice mode and the
 * unattended flag are shared state, so a test sets what it needs before it calls a reader.
 */
#include "shell/keys.h"

#include <gtest/gtest.h>

#include <cstring>

#include "shell/config.h"
#include "testing/fakes.h"

namespace velk {
namespace {

class KeysTest : public velk_test {
 protected:
  // Changes this one bit and leaves the other settings as they are.
  void confirm(bool on) {
    if (on)
      settings.flags |= OPT_CONFIRM_KEY;
    else
      settings.flags &= uint16_t(~OPT_CONFIRM_KEY);
  }
};

// With confirmation on, a letter is echoed and held until Enter. In the first row r is shown,
// backspace wipes it as "\b \b", q takes its place and Enter returns q. Tab, Esc, "?" and "/"
// never wait for Enter.
TEST_F(KeysTest, ConfirmKeyCases) {
  struct {
    bool confirm;
    std::string keys;
    int expected;
    const char* echo;
  } cases[] = {
      {true, "r\bq\r", 'q', "r\b \bq\r\n"},
      {true, "rq\r", 'r', "r\r\n"},    // the second letter is ignored while r is pending
      {true, "r\x1b", 0x1b, "r\r\n"},  // Esc returns at once
      {true, "R\r", 'r', "R\r\n"},
      {false, "Q", 'q', "Q\r\n"},
      {false, "x?", '?', "?\r\n"},
      {true, "r?", '?', "r?\r\n"},  // "?" returns even while a key is pending
      {false,
       "\x83q"
       "r",
       'r',
       "r\r\n"},  // a kana whose second byte is q does nothing
      {true, "r\x83q\r", 'r', "r\r\n"},
      {true, "r\x83\r", 'r', "r\r\n"},  // no second byte: Enter is Enter
  };
  for (const auto& c : cases) {
    confirm(c.confirm);
    con.clear();
    // Clearing the console leaves typed keys in place, so the queue is emptied separately and no
    // row can read the keys of another.
    con.keys.clear();
    con.type(c.keys);
    EXPECT_EQ(c.expected, get_key_command("rbq?\x1b")) << c.keys;
    EXPECT_EQ(c.echo, con.screen) << c.keys;
  }
}

TEST_F(KeysTest, TwoCodeKeysDoNothing) {
  con.type_key(0);
  // The leading 0 takes this code with it; 72 is also the letter H and must not be read as one.
  con.type_key(72);  // an arrow key
  con.type("q");
  EXPECT_EQ('q', get_key_command("q"));
  EXPECT_EQ("q\r\n", con.screen);
}

// A double-byte character needs room for both bytes: with a limit of 2 and x already entered, it
// is dropped whole. In the row with two backspaces the first removes a and the second both bytes
// of the character, which makes three "\b \b" in the echo.
TEST_F(KeysTest, ReadLineModes) {
  char buf[16];
  struct {
    std::string keys;
    int max;
    int mode;
    bool voice;
    const char* prefill;
    int result;
    const char* text;
    const char* echo;
  } cases[] = {
      {"abc\r", 10, 0, false, "", 3, "abc", "abc\r\n"},
      {"abcdef\r", 3, 0, false, "", 3, "abc", "abc\r\n"},
      {"pw\r", 10, LINE_MASK, false, "", 2, "pw", "**\r\n"},
      {"pw\r", 10, LINE_MASK, true, "", 2, "pw", "  \r\n"},
      {"x\x88\x9f\r", 2, LINE_KANJI, false, "", 1, "x", "x\r\n"},  // no room for two bytes
      {"\x88\x9f\r", 2, LINE_KANJI, false, "", 2, "\x88\x9f", "\x88\x9f\r\n"},
      {"\x88\x9f\r", 10, 0, false, "", 0, "", "\r\n"},  // no LINE_KANJI: dropped
      {"\x88\x9f"
       "a\b\b\r",
       10,
       LINE_KANJI,
       false,
       "",
       0,
       "",
       "\x88\x9f"
       "a\b \b\b \b\b \b\r\n"},
      {"c\r", 10, LINE_PREFILL, false, "ab", 3, "abc", "abc\r\n"},
      {"\x1b", 10, LINE_PREFILL, false, "ab", KEY_ESCAPE, "", "ab\r\n"},
      {"?", 10, LINE_HELP, true, "", KEY_HELP, "", "?\r\n"},
      {"?\r", 10, LINE_HELP, false, "", 1, "?", "?\r\n"},
      // A lead byte without a valid second byte is dropped, the key after it kept.
      {"ab\x88\r", 10, LINE_KANJI, false, "", 2, "ab", "ab\r\n"},
      {"\x88 x\r", 10, LINE_KANJI, false, "", 2, " x", " x\r\n"},
      {"a\x88\x1b", 10, 0, false, "", KEY_ESCAPE, "", "a\r\n"},
  };
  for (const auto& c : cases) {
    voice_mode = c.voice;
    con.clear();
    con.keys.clear();
    con.type(c.keys);
    // The old text is there in every row, but counts as input just with LINE_PREFILL.
    std::strcpy(buf, c.prefill);
    EXPECT_EQ(c.result, read_line(buf, c.max, c.mode)) << c.keys;
    EXPECT_STREQ(c.text, buf) << c.keys;
    EXPECT_EQ(c.echo, con.screen) << c.keys;
  }
}

TEST_F(KeysTest, BackspaceErasesWholeDoubleByteCharacters) {
  char buf[16];
  con.type("a\x88\x9f\b\r");
  EXPECT_EQ(1, read_line(buf, 10, LINE_KANJI));
  EXPECT_STREQ("a", buf);
}

TEST_F(KeysTest, ReadListCommandExamples) {
  struct {
    std::string keys;
    const char* letters;
    bool confirm;
    int first, last, by_enter;
  } cases[] = {
      {"12\r", "*", false, 12, 12, 1},
      {"7-3/", "*", false, 3, 7, 0},
      {"12345\r"
       "4\r",
       "*",
       false,
       4,
       4,
       1},  // five digits are refused and erased
      {"-", "*", false, 10098, 10098, 0},
      {"b", "", false, 10098, 10098, 0},
      {"12b", "", false, 10098, 10098, 0},  // typed digits are abandoned
      {"<", "", false, 10060, 10060, 0},
      {">", "", false, 10062, 10062, 0},
      {" ", "", false, 10032, 10032, 0},
      {"+", "", false, 10032, 10032, 0},
      {"\x1b", "", false, KEY_ESCAPE, KEY_ESCAPE, 1},
      {"\r", "", false, 10000, 10000, 1},
      {"/", "", false, 10000, 10000, 0},
      {"*\r", "*", false, 10042, 10042, 1},
      {"*/", "*", false, 10042, 10042, 1},
      {"\t", "\t", false, 10009, 10009, 0},
      {"\\", "\\", false, 10092, 10092, 0},
      {"v", "v", false, 10118, 10118, 0},
      {"V\r", "v", true, 10118, 10118, 1},
      {"3--5\r", "", false, 3, 5, 1},
      {"1-99999\r", "", false, 1, 32767, 1},
      {"x5\r", "", false, 5, 5, 1},   // unlisted keys are ignored
      {"5*\r", "*", false, 5, 5, 1},  // a part counts by its leading digits
      {"5*-7\r", "*", false, 5, 7, 1},
      {"12-\r", "", false, 12, 12, 1},
      {"\x83"
       "b5\r",
       "",
       false,
       5,
       5,
       1},  // a kana whose second byte is b does nothing
      {"v\x83v\r", "v", true, 10118, 10118, 1},
  };
  for (const auto& c : cases) {
    settings.flags = c.confirm ? uint16_t(settings.flags | OPT_CONFIRM_KEY)
                               : uint16_t(settings.flags & ~OPT_CONFIRM_KEY);
    con.keys.clear();
    con.type(c.keys);
    ListCommand r = read_list_command(c.letters);
    EXPECT_EQ(c.first, r.first) << c.keys;
    EXPECT_EQ(c.last, r.last) << c.keys;
    EXPECT_EQ(c.by_enter, r.by_enter) << c.keys;
  }
}

TEST_F(KeysTest, ChooseItemCyclesAndEscKeepsTheStart) {
  const char* words[] = {"auto", "jis", "sjis", "euc"};
  con.type("  \r");
  EXPECT_EQ(2, choose_item(words, 4, 0));
  // Five steps over four words end at 5 % 4 = 1.
  con.type("     \r");
  EXPECT_EQ(1, choose_item(words, 4, 0));  // five steps wrap round
  con.clear();
  con.type(" \x1b");
  EXPECT_EQ(0, choose_item(words, 4, 0));
  // Four erasures for "auto" and three for "jis", then the starting word is shown again.
  EXPECT_EQ("auto\b \b\b \b\b \b\b \bjis\b \b\b \b\b \bauto", con.screen);
}

TEST_F(KeysTest, ListPromptShowsHelpInVoiceMode) {
  voice_mode = true;
  con.type("?\r");
  // The caller's keys lack "?", which voice mode adds. The help text 28 follows it, and the prompt
  // 102 is shown a second time.
  EXPECT_EQ('\r', list_prompt("\r\t\x1b/"));
  EXPECT_EQ("<102>?\r\n<28>\r\n<102>\r\n", con.screen);
}

TEST_F(KeysTest, AskYesNo) {
  // x is no answer and is passed over without an echo; y then decides.
  con.type("xy");
  EXPECT_TRUE(ask_yes_no());
  con.type("N");
  EXPECT_FALSE(ask_yes_no());
}

// Nobody at the keyboard: the answers that change nothing, no key read.
TEST_F(KeysTest, NobodyAnswers) {
  set_nobody_answers(true);
  con.type("y\r");
  con.clear();
  EXPECT_FALSE(ask_yes_no());
  char line[10] = "old";
  EXPECT_EQ(read_line(line, 9, LINE_PREFILL), KEY_ESCAPE);
  // The flag outlives this test, so it is turned off before the checks; left on, it would make
  // later readers answer by themselves.
  set_nobody_answers(false);
  EXPECT_EQ(con.screen, "n\r\n\r\n");
  EXPECT_EQ(std::string(line), "");
  // Both typed keys are still waiting, which proves that none was read.
  EXPECT_EQ(con.keys.size(), 2u);
}

}  // namespace
}  // namespace velk
