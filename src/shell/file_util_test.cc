/*
 * Checks the file helpers against real files made through the fixture, while console, messages and
 * drive space are fakes the tests can set. Most cases compare the exact screen text, so wording,
 * blank lines and the letter case of a drive are part of what is held fixed. Message texts are set
 * before the call that prints them, and the screen is cleared between checks that compare it
 * whole. The last test leaves the fakes and asks the POSIX disk itself.
 */
#include "shell/file_util.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "shell/messages.h"
#include "testing/fakes.h"

namespace velk {
namespace {

class FileUtilTest : public velk_test {};

TEST_F(FileUtilTest, MakeUniqueNameTakesTheFirstFree) {
  std::string base = data("temp");
  write_file(base + ".000", "");
  // A link to nowhere still takes its name: writing through it would create the file it points to.
  // The search must therefore pass over ".001" and stop at ".002".
  ASSERT_EQ(0, symlink((base + ".gone").c_str(), (base + ".001").c_str()));  // dangling
  char name[PATH_SIZE];
  std::strcpy(name, base.c_str());
  ASSERT_TRUE(make_unique_name(name));
  EXPECT_EQ(base + ".002", name);
}

TEST_F(FileUtilTest, MakeUniqueNameFailsWhenAllAreTaken) {
  std::string base = data("full");
  for (int n = 0; n < 1000; ++n) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    write_file(base + suffix, "");
  }
  char name[PATH_SIZE];
  std::strcpy(name, base.c_str());
  EXPECT_FALSE(make_unique_name(name));
  // The caller's buffer keeps the plain base, without a tried suffix.
  EXPECT_EQ(base, name);
}

TEST_F(FileUtilTest, IsNewer) {
  EXPECT_FALSE(is_newer("a", "b"));  // both missing
  write_file(home("rc/a"), "x");
  EXPECT_TRUE(is_newer("a", "b"));
  EXPECT_FALSE(is_newer("b", "a"));
  write_file(home("rc/b"), "x");
  // The stamps are set by hand, as two files written moments apart could differ or not. With the
  // seconds equal, the later 500 nanoseconds alone must decide.
  struct timespec old[2] = {{1000, 0}, {1000, 0}};
  utimensat(AT_FDCWD, home("rc/a").c_str(), old, 0);
  utimensat(AT_FDCWD, home("rc/b").c_str(), old, 0);
  EXPECT_FALSE(is_newer("a", "b"));  // equal stamps
  struct timespec later[2] = {{1000, 500}, {1000, 500}};
  utimensat(AT_FDCWD, home("rc/a").c_str(), later, 0);
  EXPECT_TRUE(is_newer("a", "b"));
}

TEST_F(FileUtilTest, CheckDiskSpaceWording) {
  set_message(38, "short %s by %ld");
  set_message(37, "no info %s");
  set_message(72, "this drive");
  dsk.free_bytes = 100;
  // Exactly enough space passes: 100 free for 100 wanted.
  EXPECT_TRUE(check_disk_space(data("x").c_str(), 100));
  EXPECT_FALSE(check_disk_space(data("x").c_str(), 150));
  EXPECT_EQ("\r\nshort this drive by 50\r\n\r\n", con.screen);
  con.clear();
  // The leading blanks are left out of the label, and 242 wanted less 100 free is 142.
  EXPECT_FALSE(check_disk_space("  a:\\temp.000", 242));
  EXPECT_EQ("\r\nshort a: by 142\r\n\r\n", con.screen);
  con.clear();
  dsk.fail_free_space = true;
  // The failed query counts as 0 free, so the shortfall is the whole 10. Message 37 shows the
  // drive as "B:", message 38 as typed.
  EXPECT_FALSE(check_disk_space("b:\\x", 10));
  EXPECT_EQ("no info B:\r\n\r\nshort b: by 10\r\n\r\n", con.screen);
  // A shortfall past 2 GB stays a positive number.
  con.clear();
  dsk.fail_free_space = false;
  dsk.free_bytes = 0;
  EXPECT_FALSE(check_disk_space(data("x").c_str(), 0xFFFFFFFFu));
  EXPECT_EQ("\r\nshort this drive by 4294967295\r\n\r\n", con.screen);
}

TEST_F(FileUtilTest, FileErrorWording) {
  file_error(FE_APPEND, "C:\\X\\retr_lst");
  EXPECT_EQ("\r\nFile Error: Can't append < C:\\X\\retr_lst >\r\n\r\n", con.screen);
}

TEST_F(FileUtilTest, FileSizeAndCopy) {
  EXPECT_EQ(0u, file_size(""));
  EXPECT_EQ(0u, file_size(data("missing").c_str()));
  // More than one 65536-byte block, so the copy needs a second read of 4464 bytes.
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  write_file(data("src"), bytes);
  EXPECT_EQ(70000u, file_size(data("src").c_str()));
  ASSERT_TRUE(copy_file(data("src").c_str(), data("dst").c_str()));
  EXPECT_EQ(bytes, read_file(data("dst")));
  EXPECT_FALSE(copy_file(data("missing").c_str(), data("dst").c_str()));
  EXPECT_NE(std::string::npos, con.screen.find("Can't open < " + data("missing") + " >"));
}

// A directory is no file to read: the copy reports it and creates nothing.
TEST_F(FileUtilTest, DirectoryIsNoSourceFile) {
  EXPECT_EQ(0u, file_size(data().c_str()));
  EXPECT_FALSE(copy_file(data().c_str(), home("dst").c_str()));
  EXPECT_EQ("\r\nFile Error: Can't open < " + data() + " >\r\n\r\n", con.screen);
  EXPECT_FALSE(path_exists(home("dst")));
}

TEST_F(FileUtilTest, CopyToAFullDeviceIsReported) {
  // This Linux device opens for writing but fails writes as a full disk would; systems without it
  // skip the test.
  if (!path_exists("/dev/full")) GTEST_SKIP();
  write_file(data("src"), std::string(100000, 'a'));
  EXPECT_FALSE(copy_file(data("src").c_str(), "/dev/full"));
  EXPECT_NE(std::string::npos, con.screen.find("Can't write < /dev/full >"));
}

TEST_F(FileUtilTest, ReportNoMemory) {
  set_message(35, "no memory");
  report_no_memory("for marks");
  EXPECT_EQ("no memory\r\nfor marks\r\n", con.screen);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

TEST(PosixDisk, FreeSpaceOfAPathNotYetMadeIsItsNearestDirectory) {
  temp_directory dir;
  uint32_t bytes = 0;
  // None of a, b and c.txt exists, so the answer has to come from the temporary directory above
  // them. The relative path below has no existing part at all and must still get an answer.
  ASSERT_TRUE(posix_disk_instance().free_space((dir / "a/b/c.txt").c_str(), bytes));
  EXPECT_GT(bytes, 0u);
  ASSERT_TRUE(posix_disk_instance().free_space("no-such-dir/x", bytes));
}

}  // namespace
}  // namespace velk
