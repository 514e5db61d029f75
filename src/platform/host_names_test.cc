#include "platform/host_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/file.h"
#include "platform/services.h"
#include "testing/fakes.h"

namespace velk {
namespace {

// Shift_JIS of the name 日本語/ファイル.txt, and its UTF-8.
const char SJIS_NAME[] = "\x93\xfa\x96\x7b\x8c\xea/\x83\x74\x83\x40\x83\x43\x83\x8b.txt";
const char UTF8_NAME[] =
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e/\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt";

class HostNamesTest : public ::testing::Test {
 protected:
  void TearDown() override { set_host_names_utf8(false); }
};

TEST_F(HostNamesTest, ConvertsWholeNamesOnlyUnderUtf8) {
  struct {
    bool utf8;
    const char* name;
    const char* host;  // host_name(name)
  } cases[] = {
      {true, SJIS_NAME, UTF8_NAME},
      {false, SJIS_NAME, SJIS_NAME},  // raw elsewhere
      {true, "/plain/ascii", "/plain/ascii"},
      {true, "bad\x81", "bad\x81"},                    // a lead byte without its pair stays
      {true, "\xa6\xb1", "\xef\xbd\xa6\xef\xbd\xb1"},  // half-width kana
  };
  for (const auto& c : cases) {
    set_host_names_utf8(c.utf8);
    EXPECT_EQ(c.host, host_name(c.name)) << c.name;
  }
  set_host_names_utf8(true);
  EXPECT_EQ(SJIS_NAME, program_name(UTF8_NAME));
  EXPECT_EQ("\xf0\x9f\x98\x80", program_name("\xf0\x9f\x98\x80"));  // no Shift_JIS form: kept
}

// The name typed in Shift_JIS is on disk in UTF-8, through every service.
TEST_F(HostNamesTest, FilesAndTheDiskUseTheHostSpelling) {
  temp_directory dir;
  ASSERT_EQ(
      0,
      ::mkdir((dir.path() + "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e").c_str(), 0755));  // 日本語
  set_host_names_utf8(true);
  std::string name = dir.path() + SJIS_NAME;
  file f;
  ASSERT_TRUE(f.open(name.c_str(), "wb"));
  f.write_text("x");
  f.close();
  EXPECT_TRUE(path_exists(dir.path() + UTF8_NAME));
  disk& d = posix_disk_instance();
  EXPECT_TRUE(d.exists(name.c_str()));
  EXPECT_EQ(0, d.attributes(name.c_str()));
  std::string moved = name + "2";
  EXPECT_TRUE(d.rename(name.c_str(), moved.c_str()));
  EXPECT_TRUE(path_exists(dir.path() + UTF8_NAME + "2"));
  EXPECT_TRUE(d.remove(moved.c_str()));
  EXPECT_FALSE(path_exists(dir.path() + UTF8_NAME + "2"));
}

// A path among a child's words reaches it as the host spells it.
TEST_F(HostNamesTest, ChildProgramsGetHostNames) {
  temp_directory dir;
  set_host_names_utf8(true);
  std::string out = dir.path() + "out";
  int status = posix_process_instance().run(
      {"sh", "-c", "printf %s \"$1\" > \"$2\"", "sh", SJIS_NAME, out});
  EXPECT_EQ(0, status);
  EXPECT_EQ(UTF8_NAME, read_file(out));
}

}  // namespace
}  // namespace velk
