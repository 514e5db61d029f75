/*
 * Checks the reading of config.rc, string.rc and the cache against real files in a test home
 * directory. One fixture loads the messages and then parses config.rc, in that order because the
 * setting names are themselves messages; its tests look at the settings record, its byte form and
 * the data directories. The other fixture sets the environment and runs start_up, often twice: the
 * first run leaves a cache, the test changes a file or variable, and the next run shows what was
 * reused, rebuilt or refused. Settings, data_dirs and the environment are shared by the whole
 * process, so the fixtures set up their files again for each test.
 */
#include "shell/config.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>

#include "shell/cache_file.h"
#include "shell/coding.h"
#include "shell/config_rc.h"
#include "shell/data_dirs.h"
#include "shell/environment.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/start_up.h"
#include "shell/string_rc.h"
#include "testing/fakes.h"

namespace velk {
namespace {

// A string.rc with the shipped key texts and a few short messages.
std::string test_string_rc() {
  // Each number from 0 to 200 gets a line such as 122 "KanjiCode", and a number without a case
  // gets an empty text. The texts from 122 up serve as key words for config.rc: build_data_dirs,
  // for one, looks for msg(140) and msg(142). Changing one here changes which config.rc lines the
  // tests below can match.
  std::string out = "; test messages\r\n";
  for (int n = 0; n <= 200; ++n) {
    const char* t = "";
    switch (n) {
      case 0:
        t = "opening";
        break;
      case 36:
        t = "cache %s failed";
        break;
      case 100:
        t = "Normal";
        break;
      case 122:
        t = "KanjiCode";
        break;
      case 123:
        t = "Machine";
        break;
      case 130:
        t = "Viewer";
        break;
      case 131:
        t = "Editor";
        break;
      case 132:
        t = "Printer";
        break;
      case 133:
        t = "GifViewer";
        break;
      case 134:
        t = "JpegViewer";
        break;
      case 135:
        t = "HtmlBrowser";
        break;
      case 140:
        t = "LocalDir";
        break;
      case 142:
        t = "DataDir";
        break;
      case 155:
        t = "ScreenLines";
        break;
      case 156:
        t = "SizeLimit";
        break;
      case 160:
        t = "ConfirmKey";
        break;
      case 163:
        t = "ShowUrl";
        break;
      case 166:
        t = "DeleteList";
        break;
    }
    out += std::to_string(n) + " \"" + t + "\"\r\n";
  }
  return out;
}

class ConfigTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    write_file(home("rc/string.rc"), test_string_rc());
    ASSERT_TRUE(load_messages());
  }
  // Replaces config.rc and parses it; parse_config starts from the defaults, so nothing carries
  // over from an earlier call in the same test. A failed ASSERT leaves only this helper, and the
  // calling test still runs its own checks.
  void config(const std::string& text) {
    write_file(home("rc/config.rc"), text);
    ASSERT_TRUE(parse_config());
  }
};

// The data directory count is 1 even without a DataDir line, because the netdata/ directory under
// home_dir is counted too.
TEST_F(ConfigTest, EmptyConfigGivesDefaults) {
  config("");
  EXPECT_EQ(1000, settings.version);
  EXPECT_EQ(0x44, settings.machine);
  EXPECT_EQ(20, settings.screen_lines);
  EXPECT_EQ(50, settings.size_limit_kb);
  EXPECT_EQ(0x03C7, settings.flags);
  EXPECT_EQ(1, settings.data_dir_count);
}

// The flags cases start from the default 0x03C7: "no" for ConfirmKey clears bit 0 and gives
// 0x03C6, and "Yes" for ShowUrl sets bit 3 and gives 0x03CF. A number is read up to the first
// character that is no digit, so "12x" gives 12, while "x12" leaves the default 20. "PC-98" with
// its hyphen is no known machine and ends at 0x44.
TEST_F(ConfigTest, KeyTable) {
  struct {
    const char* line;
    uint16_t settings_record::*field;
    int expected;
  } cases[] = {
      {"Machine = PC98", &settings_record::machine, 0x98},
      {"machine=pC98", &settings_record::machine, 0x98},
      {"MACHINE = PC-98", &settings_record::machine, 0x44},
      {"Machine = PCAT", &settings_record::machine, 0x49},
      {"KanjiCode = SJIS", &settings_record::kanji_code, 2},
      {"KanjiCode = euc", &settings_record::kanji_code, 3},
      {"KanjiCode = utf8", &settings_record::kanji_code, 4},
      {"KanjiCode = latin1", &settings_record::kanji_code, 0},
      {"ScreenLines = 12x", &settings_record::screen_lines, 12},
      {"ScreenLines = x12", &settings_record::screen_lines, 20},
      {"ScreenLines 25", &settings_record::screen_lines, 20},      // no "=": nothing
      {"ScreenLinesXY = 30", &settings_record::screen_lines, 30},  // matched by prefix
      {"ConfirmKey = no", &settings_record::flags, 0x03C6},
      {"ConfirmKey = 1", &settings_record::flags, 0x03C7},
      {"ShowUrl = Yes", &settings_record::flags, 0x03CF},
      {"; ShowUrl = y", &settings_record::flags, 0x03C7},
      {"# ShowUrl = y", &settings_record::flags, 0x03C7},
  };
  for (const auto& c : cases) {
    config(std::string(c.line) + "\r\n");
    EXPECT_EQ(c.expected, settings.*c.field) << c.line;
  }
  config("SizeLimit = 120\r\n");
  EXPECT_EQ(120, settings.size_limit_kb);
}

TEST_F(ConfigTest, CommandsAndDirectories) {
  // The Editor value loses its leading blanks and its tab becomes one blank, but the two blanks
  // inside stay. The last DataDir line is empty and must not be counted.
  config(
      "Viewer = less\r\nViewer =\r\nEditor=  vi  -n\t%s\r\nLocalDir = /tmp/x\r\n"
      "DataDir = /a\r\nDataDir = /b/\r\nDataDir =\r\n");
  EXPECT_STREQ("less", settings.viewer_cmd);  // an empty value leaves the field
  EXPECT_STREQ("vi  -n %s", settings.editor_cmd);
  EXPECT_STREQ("/tmp/x/", settings.local_dir);
  // The home netdata/ directory plus /a and /b make 3. build_data_dirs sizes its array by this
  // count and then reads config.rc a second time, so both passes must agree on which lines count.
  EXPECT_EQ(3, settings.data_dir_count);
  ASSERT_TRUE(build_data_dirs());
  EXPECT_EQ(home("netdata/"), data_dirs[0]);
  EXPECT_STREQ("/a/", data_dirs[1]);
  EXPECT_STREQ("/b/", data_dirs[2]);
}

// Pins the byte offsets of the stored record, which a cache written earlier depends on: moving a
// field would make old bytes decode into the wrong settings. Numbers are stored low byte first,
// and the texts checked here begin at offsets 22 and 427.
TEST_F(ConfigTest, SettingsRecordBytes) {
  config("Viewer = view %s\r\nLocalDir = /l\r\n");
  uint8_t bytes[SETTINGS_SIZE];
  encode_settings(settings, bytes);
  EXPECT_EQ(1000, get_u16le(bytes + 0));
  EXPECT_EQ(0x44, get_u16le(bytes + 4));
  EXPECT_EQ(1, get_u16le(bytes + 6));
  EXPECT_EQ(20, get_u16le(bytes + 10));
  EXPECT_EQ(50, get_u16le(bytes + 12));
  EXPECT_EQ(0x03C7, get_u16le(bytes + 20));
  EXPECT_STREQ("view %s", reinterpret_cast<char*>(bytes + 22));
  EXPECT_EQ(0, bytes[22 + 80]);
  EXPECT_STREQ("/l/", reinterpret_cast<char*>(bytes + 427));
  settings_record back;
  decode_settings(bytes, back);
  EXPECT_STREQ("view %s", back.viewer_cmd);
  EXPECT_EQ(settings.flags, back.flags);
}

class StartUpTest : public velk_test {
 protected:
  // TMP is removed so that a value from the developer's own shell cannot decide temp_dir; tests
  // that need one set it themselves.
  void SetUp() override {
    velk_test::SetUp();
    write_file(home("rc/string.rc"), test_string_rc());
    write_file(home("rc/config.rc"), "ScreenLines = 30\r\n");
    setenv("DORV", home().c_str(), 1);
    unsetenv("TMP");
  }
  // The environment outlives the fixture, so DORV is removed here to keep it from reaching tests
  // of other fixtures.
  void TearDown() override {
    unsetenv("DORV");
    velk_test::TearDown();
  }
  std::string cache() { return home("rc/dorv.ini"); }
  // Moves a file's time stamp by seconds.
  void touch(const std::string& path, int seconds) {
    // Both new times are taken from the modification time. Shifting it explicitly avoids a sleep:
    // two files written in quick succession can carry the same stamp, and then neither is newer.
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    struct timespec times[2] = {st.st_mtim, st.st_mtim};
    times[0].tv_sec += seconds;
    times[1].tv_sec += seconds;
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
  }
};

TEST_F(StartUpTest, FirstStartCreatesTheCache) {
  ASSERT_TRUE(start_up());
  EXPECT_EQ("\r\n" + cache() + " created\r\n", con.screen);
  std::string bytes = read_file(cache());
  ASSERT_EQ(5992u, bytes.size());
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(1000, get_u16le(b));
  EXPECT_EQ(30, get_u16le(b + 10));
  // The offset table starts at 590 and the texts at 992. The 402 bytes between them hold 201
  // two-byte offsets, one for each message from 0 to 200. "opening" takes 7 bytes and its NUL one,
  // so message 1 starts at 8.
  EXPECT_EQ(0, get_u16le(b + 590));  // message 0 at offset 0
  EXPECT_EQ(8, get_u16le(b + 592));  // "opening" and its NUL
  EXPECT_EQ(0, std::memcmp(b + 992, "opening\0", 8));
  EXPECT_EQ(home("netdata/"), current_data_dir);
  EXPECT_EQ(home(), temp_dir);
}

// With string.rc gone, message 0 can only have come from the cache. Only that file may be removed
// here: a missing config.rc stops the start even when the cache is current.
TEST_F(StartUpTest, OrdinaryStartReadsOnlyTheCache) {
  ASSERT_TRUE(start_up());
  std::string before = read_file(cache());
  remove((home("rc/string.rc")).c_str());  // goes unnoticed with a current cache
  con.clear();
  ASSERT_TRUE(start_up());
  EXPECT_EQ("", con.screen);
  EXPECT_EQ(30, settings.screen_lines);
  EXPECT_STREQ("opening", msg(0));
  EXPECT_EQ(before, read_file(cache()));
}

TEST_F(StartUpTest, WrongLayoutIsRebuiltAndUpdated) {
  ASSERT_TRUE(start_up());
  std::string bytes = read_file(cache());
  // The record begins with the version, 1000 or 0x03E8, stored as E8 03. Setting the low byte to 1
  // makes it 0x0301, which is 769, and the rebuilt cache must begin with E8 again.
  bytes[0] = 1;
  write_file(cache(), bytes);
  con.clear();
  ASSERT_TRUE(start_up());
  EXPECT_EQ("\r\n" + cache() + " updated\r\n", con.screen);
  EXPECT_EQ(char(0xE8), read_file(cache())[0]);
}

TEST_F(StartUpTest, ShortCacheIsNeverUsed) {
  ASSERT_TRUE(start_up());
  // 600 bytes still hold the complete settings but only 10 bytes of the offset table, which begins
  // at 590. The cache must be rejected as a whole, not used for its settings alone.
  write_file(cache(), read_file(cache()).substr(0, 600));
  con.clear();
  ASSERT_TRUE(start_up());
  EXPECT_EQ(30, settings.screen_lines);
  EXPECT_STREQ("opening", msg(0));
  EXPECT_EQ(5992u, read_file(cache()).size());
}

TEST_F(StartUpTest, EditedConfigIsParsedWithoutReport) {
  ASSERT_TRUE(start_up());
  write_file(home("rc/config.rc"), "ScreenLines = 40\r\n");
  // Without the shift, config.rc could share its time stamp with the cache just written, and the
  // edit might go unnoticed.
  touch(home("rc/config.rc"), 5);
  con.clear();
  ASSERT_TRUE(start_up());
  EXPECT_EQ("", con.screen);
  EXPECT_EQ(40, settings.screen_lines);
  // The new value must also reach the cache, not just the settings in memory; offset 10 holds
  // screen_lines.
  EXPECT_EQ(40, get_u16le(reinterpret_cast<const uint8_t*>(read_file(cache()).data()) + 10));
}

TEST_F(StartUpTest, MissingConfigAlwaysStops) {
  ASSERT_TRUE(start_up());
  remove(home("rc/config.rc").c_str());
  con.clear();
  EXPECT_FALSE(start_up());
  EXPECT_EQ("\r\nFile Error: Can't open < " + home("rc/config.rc") + " >\r\n\r\n", con.screen);
}

TEST_F(StartUpTest, EnvironmentReports) {
  unsetenv("DORV");
  EXPECT_FALSE(start_up());
  EXPECT_EQ("\r\n Set the DORV directory path [DORV=] .\r\n\r\n", con.screen);
  // Blanks are trimmed away before the test for an empty home_dir, so this counts as unset and
  // gives the same hint.
  setenv("DORV", " \t ", 1);
  con.clear();
  EXPECT_FALSE(start_up());
  EXPECT_EQ("\r\n Set the DORV directory path [DORV=] .\r\n\r\n", con.screen);
  setenv("DORV", (root.path() + "nowhere").c_str(), 1);
  con.clear();
  EXPECT_FALSE(start_up());
  EXPECT_NE(std::string::npos,
            con.screen.find("File Error: Can't open < " + root.path() + "nowhere/rc/string.rc >"));
  setenv("DORV", home().c_str(), 1);
  // A TMP of blanks, unlike such a DORV, is no error: temp_dir keeps the copy of home_dir made
  // before TMP is looked at.
  setenv("TMP", "   ", 1);
  ASSERT_TRUE(start_up());
  EXPECT_EQ(home(), temp_dir);
  setenv("TMP", "/var/tmp", 1);
  ASSERT_TRUE(start_up());
  EXPECT_STREQ("/var/tmp/", temp_dir);
  unsetenv("TMP");
}

// Directory texts take 128 characters of the variable and then the
// separator; the first data directory is never cut to the length of the
// further ones.
TEST_F(StartUpTest, LongDirectoriesKeepEveryCharacter) {
  // The length counts the leading slash and the last character. 128 ending in "e" gains a
  // separator and becomes 129; 128 ending in "/" already has one and stays 128; 140 is cut to 128
  // and then gains one, again 129.
  struct {
    size_t length;
    char last;
    size_t expected;
  } cases[] = {{128, 'e', 129}, {128, '/', 128}, {140, 'e', 129}};
  for (const auto& c : cases) {
    std::string dir = "/" + std::string(c.length - 2, 'd') + c.last;
    setenv("DORV", dir.c_str(), 1);
    setenv("TMP", dir.c_str(), 1);
    // Only the environment is read here, since these directories do not exist and start_up would
    // fail on their files.
    ASSERT_TRUE(read_environment());
    std::string want = dir.substr(0, std::min<size_t>(dir.size(), 128));
    if (want.back() != '/') want += '/';
    EXPECT_EQ(c.expected, std::strlen(home_dir)) << c.length;
    EXPECT_EQ(want, home_dir) << c.length;
    EXPECT_EQ(want, temp_dir) << c.length;
  }
  unsetenv("TMP");
  // Pads the path to 100 characters and adds a slash, so data_dirs[0] comes to 101 + 8 = 109
  // characters. The root path must be shorter than 100, because the subtraction is unsigned and
  // would wrap.
  std::string deep = root.path() + std::string(100 - root.path().size(), 'h') + "/";
  ASSERT_EQ(0, mkdir(deep.c_str(), 0755));
  ASSERT_EQ(0, mkdir((deep + "rc").c_str(), 0755));
  write_file(deep + "rc/string.rc", test_string_rc());
  write_file(deep + "rc/config.rc", "DataDir = /x\r\n");
  setenv("DORV", deep.c_str(), 1);
  ASSERT_TRUE(start_up());
  EXPECT_EQ(deep + "netdata/", data_dirs[0]);
  EXPECT_STREQ("/x/", data_dirs[1]);
}

TEST_F(StartUpTest, CacheThatCannotBeWritten) {
  ASSERT_TRUE(start_up());
  remove(cache().c_str());
  // A directory of that name blocks the creation for every user, whereas permission bits would not
  // stop a test run as root.
  ASSERT_EQ(0, mkdir(cache().c_str(), 0755));  // a directory where the cache goes
  con.clear();
  EXPECT_FALSE(start_up());
  EXPECT_EQ("\r\nFile Error: Can't create < " + cache() + " >\r\n\r\ncache dorv.ini failed\r\n",
            con.screen);
}

TEST_F(StartUpTest, VoiceModeFromMessage100) {
  std::string rc = test_string_rc();
  // The replaced text, 100 "Normal" with its quotes, is exactly 12 characters. The mixed case
  // shows that the word is compared without regard to case.
  rc.replace(rc.find("100 \"Normal\""), 12, "100 \"vOiCe\"");
  write_file(home("rc/string.rc"), rc);
  ASSERT_TRUE(start_up());
  EXPECT_TRUE(voice_mode);
}

TEST_F(StartUpTest, GarbageFilesGiveDefaultsAndAFreshCache) {
  std::string junk;
  // 131 is odd, so every run of 256 steps yields each byte value once, including NUL, CR, LF and
  // lead bytes. The 3000 characters added to config.rc below form an overlong stretch without a
  // line end.
  for (int i = 0; i < 20000; ++i) junk.push_back(char((i * 131 + 7) % 256));
  write_file(home("rc/config.rc"), junk + std::string(3000, 'x') + "\n");
  write_file(home("rc/string.rc"), test_string_rc() + junk);
  // The settings stay at their defaults and the messages load.
  ASSERT_TRUE(start_up());
  EXPECT_EQ("\r\n" + cache() + " created\r\n", con.screen);
  // 20 is the default; the 30 that SetUp wrote has been overwritten by the junk.
  EXPECT_EQ(20, settings.screen_lines);
  EXPECT_STREQ("", settings.viewer_cmd);
  EXPECT_EQ(5992u, read_file(cache()).size());
  EXPECT_STREQ("Normal", msg(100));
  EXPECT_FALSE(voice_mode);
  // A damaged cache is made again from the sources.
  con.clear();
  // Now string.rc holds no proper messages at all, and the start must still succeed. The report
  // says "updated" because a cache file exists, however damaged.
  write_file(home("rc/string.rc"), junk);
  write_file(cache(), junk.substr(0, 100));
  ASSERT_TRUE(start_up());
  EXPECT_EQ("\r\n" + cache() + " updated\r\n", con.screen);
  EXPECT_EQ(20, settings.screen_lines);
  EXPECT_EQ(5992u, read_file(cache()).size());
}

}  // namespace
}  // namespace velk
