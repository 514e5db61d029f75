/*
 * Checks that file_blocks returns exactly the bytes of a file, whether it maps windows or falls
 * back to read(). Each content test writes a generated pattern to a temporary path, joins the
 * blocks through read_all and compares the two. The last test covers paths that must not open and
 * the state they leave behind.
 */
#include "platform/file_blocks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "testing/fakes.h"

namespace velk {
namespace {

// Every block of the file, joined; the number of blocks in count.
std::string read_all(const std::string& path, int& count, bool& error) {
  file_blocks in;
  EXPECT_TRUE(in.open(path.c_str()));
  std::string all;
  count = 0;
  size_t n;
  // A null block ends the loop both at the end of the file and on an error, so error() is asked
  // afterwards to tell them apart.
  while (const unsigned char* p = in.next(n)) {
    EXPECT_GT(n, 0u);
    EXPECT_LE(n, file_blocks::WINDOW);
    all.append(reinterpret_cast<const char*>(p), n);
    ++count;
  }
  error = in.error();
  return all;
}

std::string pattern(size_t n) {
  std::string s(n, '\0');
  // The first term alone repeats every 256 bytes and would look the same in every window; the
  // second shifts it, so a misplaced block shows.
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + i / 4099) & 0xFF);
  return s;
}

TEST(FileBlocks, RegularFilesWholeInWindows) {
  temp_directory dir;
  const size_t W = file_blocks::WINDOW;
  struct {
    size_t size;
    int blocks;
  } cases[] = {{0, 0}, {1, 1}, {4097, 1}, {W, 1}, {W + 1, 2}, {2 * W + 5, 3}};
  for (const auto& c : cases) {
    std::string bytes = pattern(c.size);
    write_file(dir / "f", bytes);
    int count;
    bool error;
    EXPECT_TRUE(bytes == read_all(dir / "f", count, error)) << c.size;
    EXPECT_EQ(c.blocks, count) << c.size;
    EXPECT_FALSE(error);
  }
}

TEST(FileBlocks, APipeIsRead) {
  temp_directory dir;
  std::string path = dir / "fifo";
  ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
  std::string bytes = pattern(3 * file_blocks::BUFFER + 7);
  // Opening a pipe blocks until its other end is opened too, so the writer needs its own thread.
  std::thread writer([&] { write_file(path, bytes); });
  int count;
  bool error;
  std::string got = read_all(path, count, error);
  writer.join();
  EXPECT_TRUE(bytes == got) << got.size();
  EXPECT_FALSE(error);
}

TEST(FileBlocks, NoFileNoDirectory) {
  temp_directory dir;
  file_blocks in;
  EXPECT_FALSE(in.open((dir / "missing").c_str()));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_FALSE(in.open(dir.path().c_str()));
  EXPECT_EQ(EISDIR, errno);
  // Starts nonzero to show that next() clears it even with no file open.
  size_t n = 1;
  EXPECT_EQ(nullptr, in.next(n));
  EXPECT_EQ(0u, n);
}

}  // namespace
}  // namespace velk
