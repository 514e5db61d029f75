// Tests of whole-line reading: short, exactly fitting and over-long lines.
#include "retrieval/whole_line.h"

#include <string>
#include <vector>

#include "platform/file.h"
#include "testing/fakes.h"

namespace velk {
namespace {

class WholeLineTest : public velk_test {};

TEST_F(WholeLineTest, LinesComeBackWholeOrCut) {
  struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"ab\r\ncd\r\n", {"ab\n", "cd\n"}},
      {"ab\r\ncd", {"ab\n", "cd"}},
      {"abcd\r\nef\r\n", {"abcd\n", "ef\n"}},  // four bytes and LF fill the buffer
      {"abcdefgh\r\nij\r\n", {"abcde", "ij\n"}},
      {"abcde", {"abcde"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    write_file(home("lines"), c.text);
    file f;
    ASSERT_TRUE(f.open(home("lines").c_str(), "rt"));
    std::vector<std::string> got;
    char buffer[6];
    while (read_whole_line(f, buffer, sizeof buffer)) got.push_back(buffer);
    EXPECT_EQ(got, c.lines) << c.text;
  }
}

}  // namespace
}  // namespace velk
