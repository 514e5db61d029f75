// Tests of the index browser: pages aligned to the end, marking, the
// sub-views and the voice-mode list, with scripted keys on real index files.
#include "index/index_browser.h"

#include <regex>
#include <sstream>

#include "index/index_test_support.h"
#include "retrieval/doc_file_name.h"
#include "shell/keys.h"
#include "shell/messages.h"

namespace velk {
namespace {

// Runs the browser with scripted keys against real index files and judges it by the console text,
// the returned count or KEY_ESCAPE, and the marks left behind. A test typically writes its index
// with make_index, then calls browse, which types the keys ahead and returns once the browser
// leaves, so a script on an existing index must end with a key that leaves it. The marks and
// current_page live on between browse calls within a test; where a fresh set of marks matters, the
// test clears it itself.
class IndexBrowserTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    // Only the page header gets a text. A message without one shows up as its number, such as
    // <23>, which the tests can search for.
    set_message(22, "Page %d/%d");
    // The page is a global, so without this reset it would carry over from the test before.
    current_page = 0;
    // Room for more than the 45 entries of the largest index here, since a mark is stored at its
    // entry's position.
    marks.assign(64, 0);
  }
  void make_index(int n) {
    std::vector<index_entry> entries;
    for (int k = 0; k < n; ++k) entries.push_back(test_entry("doc" + std::to_string(k + 1)));
    write_index(data("index.tbl"), entries);
  }
  int browse(const std::string& keys, bool last_page = true) {
    // Clearing first means that the text checked afterwards comes from this run alone.
    con.clear();
    con.type(keys);
    return index_browser(marks.data(), last_page);
  }
  // The entry numbers shown, one list per page header.
  std::vector<std::vector<int>> pages_shown() { return list_pages_shown(con.text()); }
  std::vector<int> marked() { return marked_numbers(marks); }
  static std::vector<int> range(int from, int to) { return number_range(from, to); }
  std::vector<char> marks;
};

// A page holds 16 entries and the short page comes first: 45 entries give 1-13, 14-29 and 30-45.
// The keys step back twice and forward once, so four pages are shown.
TEST_F(IndexBrowserTest, PagesAreAlignedToTheEnd) {
  make_index(45);
  EXPECT_EQ(browse("bb \x1b"), KEY_ESCAPE);
  auto pages = pages_shown();
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0], range(30, 45));
  EXPECT_EQ(pages[1], range(14, 29));
  EXPECT_EQ(pages[2], range(1, 13));
  EXPECT_EQ(pages[3], range(14, 29));
  EXPECT_NE(con.text().find("Page 3/3\n<23>\n<24>\n"), std::string::npos);
  EXPECT_NE(con.text().find("Page 1/3"), std::string::npos);
}

TEST_F(IndexBrowserTest, ReopensOnThePageSeenLastUnlessAskedForTheLast) {
  make_index(45);
  browse("b\x1b");
  // Pages count from 1 at the front of the index, so one step back from page 3 of 3 leaves 2 here.
  EXPECT_EQ(current_page, 2);
  browse("\x1b", false);
  EXPECT_EQ(pages_shown(), std::vector<std::vector<int>>{range(14, 29)});
  browse("\x1b", true);
  EXPECT_EQ(pages_shown(), std::vector<std::vector<int>>{range(30, 45)});
}

// Each script shows at least two pages, and the last two are compared. A move that has nowhere to
// go still shows its page again, which is why both lists can be equal.
TEST_F(IndexBrowserTest, MovesThatStayOnTheSamePage) {
  struct {
    int n;
    std::string keys;
    std::vector<int> first, second;
  } cases[] = {
      {45, " ", range(30, 45), range(30, 45)},  // space on the last page
      {45, "<b", range(1, 13), range(1, 13)},   // 'b' on the first page
      {45, "<>", range(1, 13), range(30, 45)},  // '>' to the last
      {5, "b", range(1, 5), range(1, 5)},       // a single page
      {5, "<", range(1, 5), range(1, 5)},
      {5, ">", range(1, 5), range(1, 5)},
      {5, " ", range(1, 5), range(1, 5)},
  };
  for (const auto& c : cases) {
    make_index(c.n);
    browse(c.keys + "\x1b");
    auto pages = pages_shown();
    // Must stop the test here, since the next line indexes from size() - 2.
    ASSERT_GE(pages.size(), 2u) << c.keys;
    EXPECT_EQ(pages[pages.size() - 2], c.first) << c.n << " " << c.keys;
    EXPECT_EQ(pages.back(), c.second) << c.n << " " << c.keys;
  }
}

// A script ending in Esc after Enter shows input that marks nothing: Enter then does not leave,
// and the browser waits for another key. The range 40-50 reaches past entry 45 and is refused
// whole, so not even 40 to 45 are marked.
TEST_F(IndexBrowserTest, MarkingByNumbersAndRanges) {
  struct {
    std::string keys;
    int result;
    std::vector<int> marked;
  } cases[] = {
      {"3-5\r", 3, {3, 4, 5}},
      {"5-3\r", 3, {3, 4, 5}},
      {"3-5/\r", 3, {3, 4, 5}},
      {"40\r", 1, {40}},
      {"0\r\x1b", KEY_ESCAPE, {}},
      {"40-50\r\x1b", KEY_ESCAPE, {}},
      {"\r\x1b", KEY_ESCAPE, {}},
      {"*\r", 45, range(1, 45)},
  };
  for (const auto& c : cases) {
    make_index(45);
    // Marks from the case before would add to this one's count.
    marks.assign(64, 0);
    EXPECT_EQ(browse(c.keys), c.result) << c.keys;
    EXPECT_EQ(marked(), c.marked) << c.keys;
  }
}

TEST_F(IndexBrowserTest, SlashKeepsThePageAndMarksStayShown) {
  make_index(45);
  // The slash marks 31 and shows the page again, then Enter leaves with the one mark. That makes
  // two pages, the second with "Mark|" in place of the number.
  EXPECT_EQ(browse("31/\r"), 1);
  auto pages = pages_shown();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(con.text().find("Mark|"), std::string::npos);
}

TEST_F(IndexBrowserTest, EntryLineColumns) {
  // Prints one entry at position k, which shows as k + 1, and returns exactly what reached the
  // console.
  auto line = [&](index_entry e, int k, bool mark) {
    con.clear();
    std::vector<char> m(16, 0);
    if (mark) m[size_t(k)] = MARK;
    entry_line(e, k, 16, m.data());
    return con.text();
  };
  // The size column is size / 1000 + 1 in whole numbers: 12345 gives 13, 999 gives 1, 1000 gives
  // 2, and an empty document still shows 1.
  index_entry welcome = test_entry("Welcome", 1, 12345);
  EXPECT_EQ(line(welcome, 6, false), "   7| ****** |  13|h| Welcome\n");
  // An unread entry shows stars where a read one shows its date.
  welcome.unread = 0;
  EXPECT_EQ(line(welcome, 6, false), "   7|97/05/12|  13|h| Welcome\n");
  EXPECT_EQ(line(welcome, 6, true), "Mark|97/05/12|  13|h| Welcome\n");

  struct {
    int type;
    uint32_t size;
    dos_date date;
    std::string expected;
  } cases[] = {
      {2, 999, {9, 1, 2003, 4}, "  12|03/01/09|   1|g| t\n"},
      {3, 1000, {31, 12, 1999, 5}, "  12|99/12/31|   2|j| t\n"},
      {0, 0, {1, 1, 2000, 6}, "  12|00/01/01|   1|p| t\n"},
  };
  for (const auto& c : cases) {
    index_entry e = test_entry("t", c.type, c.size, false);
    e.date = c.date;
    EXPECT_EQ(line(e, 11, false), c.expected);
  }

  // The columns before the title take 22 characters, so a title cut to 57 keeps the line at 79.
  index_entry longer = test_entry(std::string(70, 'x'), 1, 1, false);
  EXPECT_EQ(line(longer, 0, false), "   1|97/05/12|   1|h| " + std::string(57, 'x') + "\n");
  // Switched on last, because the lines above expect titles.
  settings.flags |= OPT_SHOW_URL;
  EXPECT_EQ(line(welcome, 6, false), "   7|97/05/12|  13|h| http://h/Welcome\n");
}

// The first page shows titles and the one after the backslash shows addresses. The choice is kept
// in the settings flags, so it outlasts the browser call.
TEST_F(IndexBrowserTest, BackslashSwitchesTheColumn) {
  make_index(3);
  browse("\\\x1b");
  EXPECT_NE(con.text().find("| doc1\n"), std::string::npos);
  EXPECT_NE(con.text().find("| http://h/doc1\n"), std::string::npos);
  EXPECT_TRUE(settings.flags & OPT_SHOW_URL);
}

TEST_F(IndexBrowserTest, EntryDateText) {
  char buffer[MSG_BUFFER_SIZE];
  // The numbers go in as year, month, day, with the year cut to two digits; padding is left to the
  // format, so 2003 gives 3 here and would give 03 with %02d.
  entry_date_text(buffer, "%d-%d-%d", dos_date{9, 1, 2003, 0});
  EXPECT_STREQ(buffer, "3-1-9");
  entry_date_text(buffer, "%02d.%02d.%02d", dos_date{12, 5, 1997, 0});
  EXPECT_STREQ(buffer, "97.05.12");
}

TEST_F(IndexBrowserTest, UnreadWalkMarksTheChosenEntry) {
  std::vector<index_entry> entries;
  for (int k = 0; k < 5; ++k) entries.push_back(test_entry("doc" + std::to_string(k + 1)));
  // Clears the first and third entries, so the walk has doc2, doc4 and doc5 to visit.
  entries[0].unread = 0;
  entries[2].unread = 0;
  write_index(data("index.tbl"), entries);
  // Tab opens the walk at doc2; Tab skips to doc4; Enter marks it and leaves.
  EXPECT_EQ(browse("\t\t\r"), 1);
  EXPECT_EQ(marked(), std::vector<int>{4});
}

TEST_F(IndexBrowserTest, UnreadWalkEndsWithItsMessageAndSwitchesToTheSearch) {
  make_index(2);
  set_message(42, "Search:");
  // The walk passes both, reports 64, the search finds doc2; '/' marks it
  // and shows the page again, where Esc leaves.
  EXPECT_EQ(browse("\t\t\tdoc2\r/\x1b"), KEY_ESCAPE);
  EXPECT_EQ(marked(), std::vector<int>{2});
  std::string screen = con.text();
  EXPECT_NE(screen.find("<64>\n"), std::string::npos);
  EXPECT_NE(screen.find("Search:doc2"), std::string::npos);
}

TEST_F(IndexBrowserTest, SearchFollowsTheCaseSetting) {
  make_index(3);
  voice_mode = true;  // Tab opens the search first
  settings.flags |= OPT_ANY_CASE;
  // The first Enter ends the search text, the second marks the entry found.
  EXPECT_EQ(browse("\tDOC3\r\r"), 1);
  EXPECT_EQ(marked(), std::vector<int>{3});
  settings.flags &= uint16_t(~OPT_ANY_CASE);
  // Drops the mark on doc3, so that the failed search is seen to leave none.
  marks.assign(64, 0);
  EXPECT_EQ(browse("\tDOC3\r\x1b\x1b\x1b"), KEY_ESCAPE);
  EXPECT_NE(con.text().find("<43>"), std::string::npos);
  EXPECT_TRUE(marked().empty());
}

// The list opens on the last entry, so Enter without a number marks entry 3. Message 101 takes the
// total first and the entry number second.
TEST_F(IndexBrowserTest, VoiceModeShowsOneEntryABlockAndMarksWithEnter) {
  make_index(3);
  voice_mode = true;
  set_message(101, "%d:%d");
  set_message(108, "type %s");
  set_message(109, "%02d/%02d/%02d");
  set_message(110, "%d kb");
  EXPECT_EQ(browse("\r"), 1);
  EXPECT_EQ(marked(), std::vector<int>{3});
  // A search limited to position 0 makes this a test of how the text starts.
  EXPECT_EQ(con.text().rfind("\n3:3 doc3\ntype html\n97/05/12 2 kb\n<77>", 0), 0u);
}

TEST_F(IndexBrowserTest, VoiceModeNamesTheDocumentType) {
  voice_mode = true;
  set_message(101, "%d:%d");
  set_message(108, "type %s");
  set_message(109, "%02d/%02d/%02d");
  set_message(110, "%d kb");
  struct {
    int type;
    const char* line;
  } cases[] = {
      {DOC_PLAIN, "type plain\n"},
      {DOC_HTML, "type html\n"},
      {DOC_GIF, "type gif\n"},
      {DOC_JPEG, "type jpeg\n"},
      {7, "type data\n"},  // never written; named all the same
  };
  for (const auto& c : cases) {
    con.clear();
    entry_line(test_entry("t", c.type), 0, 1, marks.data());
    EXPECT_EQ(con.text(), "\n1:1 t\n" + std::string(c.line) + "97/05/12 2 kb\n") << c.type;
  }
}

// The list file is checked through the copy the viewer took while it ran, since the file is
// removed before write_index_list returns. Unlike on the screen, lines end in CR LF and the date
// and size have a line each.
TEST_F(IndexBrowserTest, VoiceModeListFileNamesTheMarkedEntries) {
  make_index(2);
  voice_mode = true;
  set_message(67, "Index");
  set_message(101, "%d:%d");
  set_message(108, "type %s");
  set_message(109, "%02d/%02d/%02d");
  set_message(110, "%d kb");
  set_message(111, "marked");
  marks[0] = MARK;
  copying_process viewer;
  sys().process = &viewer;
  std::strcpy(settings.viewer_cmd, "view");
  write_index_list(marks.data(), 2);
  ASSERT_EQ(viewer.seen.size(), 1u);
  EXPECT_EQ(viewer.seen[0],
            "Index\r\n\r\n"
            "2:1 doc1\r\ntype html\r\n97/05/12\r\n2 kb\r\n\r\nmarked\r\n"
            "2:2 doc2\r\ntype html\r\n97/05/12\r\n2 kb\r\n\r\n");
  EXPECT_FALSE(path_exists(home("tmp/INDEX.000")));
}

TEST_F(IndexBrowserTest, MissingIndexReportsAndLeaves) {
  // No key is scripted, so the browser has to leave without asking for one.
  EXPECT_EQ(browse(""), KEY_ESCAPE);
  EXPECT_NE(con.text().find("File Error: Can't open < " + data("index.tbl") + " >"),
            std::string::npos);
}

TEST_F(IndexBrowserTest, PartialTailIsNeitherCountedNorShown) {
  make_index(3);
  // The file is now 826 bytes, three entries of 242 and 100 left over. The star must mark three,
  // not four.
  write_file(data("index.tbl"), read_file(data("index.tbl")) + std::string(100, 'z'));
  EXPECT_EQ(browse("*\r"), 3);
  EXPECT_EQ(pages_shown(), std::vector<std::vector<int>>{range(1, 3)});
}

}  // namespace
}  // namespace velk
