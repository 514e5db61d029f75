// Tests of the bookmark file: the group walk's numbers and the group appender.
#include "retrieval/bookmark_file.h"

#include <string>
#include <vector>

#include "platform/file.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "testing/fakes.h"

namespace velk {
namespace {

class BookmarkFileTest : public velk_test {};

TEST_F(BookmarkFileTest, AddressLinesWithTheirGroupNumbersAndTitles) {
  // The address before the first mark belongs to no group and is skipped. "Empty" has no address,
  // so the third group gets number 1, and its mark matches in capitals.
  write_file(home("rc/bookmark.rc"),
             "http://before/\r\n"
             "*Bookmark  First \r\n;note\r\nhttp://a/1\r\nhttp://a/2\r\n\r\n"
             "*Bookmark Empty\r\n"
             "*BOOKMARK\r\nhttp://c/\r\n");
  file rc;
  ASSERT_TRUE(rc.open(home("rc/bookmark.rc").c_str(), "rt"));
  bookmark_groups groups(rc);
  std::vector<std::string> seen;
  // An entry is the number, '+' on a group's first address or a blank on later ones, the title,
  // '|' and the line. "First " loses its leading blanks but keeps the trailing one.
  while (groups.next())
    seen.push_back(std::to_string(groups.number()) + (groups.first() ? "+" : " ") + groups.title() +
                   "|" + line_buffer);
  // Blank lines are comments; a group without addresses gets no number.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"0+First |http://a/1\n",
                                      "0 First |http://a/2\n",
                                      "1+|http://c/\n"}));
}

TEST_F(BookmarkFileTest, AppendedGroupsStartOnALineOfTheirOwn) {
  // The last case ends without a line end: the appender completes that line first, so no blank
  // line separates the groups. The empty file gets nothing added in front.
  struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"", "*Bookmark T\r\nhttp://h/\r\n\r\n"},
      {"*Bookmark A\r\nhttp://a/\r\n\r\n",
       "*Bookmark A\r\nhttp://a/\r\n\r\n*Bookmark T\r\nhttp://h/\r\n\r\n"},
      {"*Bookmark A\r\nhttp://a/", "*Bookmark A\r\nhttp://a/\r\n*Bookmark T\r\nhttp://h/\r\n\r\n"},
  };
  for (const auto& c : cases) {
    write_file(home("rc/bookmark.rc"), c.before);
    char path[PATH_SIZE];
    file rc;
    ASSERT_TRUE(bookmark_open_append(rc, path));
    EXPECT_EQ(std::string(path), home("rc/bookmark.rc"));
    bookmark_append(rc, "T", "http://h/");
    // read_file opens the path on its own, so rc is closed first.
    rc.close();
    EXPECT_EQ(read_file(home("rc/bookmark.rc")), c.after) << c.before;
  }
}

}  // namespace
}  // namespace velk
