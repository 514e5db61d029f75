// Tests of the link picker: pages from the start of the link file, the list
// line, marking by numbers, the search and voice mode, with scripted keys.
#include "convert/link_picker.h"

#include <cstring>
#include <regex>
#include <sstream>
#include <vector>

#include "convert/link_test_support.h"
#include "shell/keys.h"
#include "testing/fakes.h"
// After fakes.h: config.h's temp_dir hides the class of the same name.
#include "shell/config.h"

namespace velk {
namespace {

class LinkPickerTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    set_message(25, "Page %d/%d");
    set_message(26, "Col %s");
    set_message(101, "%d links, number %d:");
    settings.screen_lines = 20;  // 16 links a page
  }
  // n anchors labelled "link<i>" pointing at "http://h/<i>.html".
  void make_links(int n) {
    std::string bytes;
    for (int i = 1; i <= n; ++i)
      bytes +=
          encoded(LINK_HREF, "link" + std::to_string(i), "http://h/" + std::to_string(i) + ".html");
    write_file(home("ref.000"), bytes);
    marks.assign(size_t(n), 0);
  }
  int pick(const std::string& keys) {
    con.clear();
    con.keys.clear();
    con.type(keys);
    int r = link_pick(home("ref.000").c_str(), marks.data(), int(marks.size()));
    EXPECT_TRUE(con.keys.empty()) << "keys left over: " << keys;
    EXPECT_EQ(con.exhausted, 0) << "keys ran out: " << keys;
    con.exhausted = 0;
    return r;
  }
  std::vector<std::vector<int>> pages_shown() { return list_pages_shown(con.text()); }
  std::vector<int> marked() { return marked_numbers(marks); }
  static std::vector<int> range(int from, int to) { return number_range(from, to); }
  std::vector<char> marks;
};

TEST_F(LinkPickerTest, PagesRunFromTheStart) {
  make_links(20);
  EXPECT_EQ(pick("\x1b"), KEY_ESCAPE);
  auto pages = pages_shown();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], range(1, 16));
  EXPECT_NE(con.text().find("\nPage 1/2\nCol Title\n<27>\n   1|href| link1\n"), std::string::npos);
  EXPECT_NE(con.text().find("  16|href| link16\n<77>"), std::string::npos);

  EXPECT_EQ(pick(" \x1b"), KEY_ESCAPE);
  pages = pages_shown();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1], range(17, 20));
}

TEST_F(LinkPickerTest, PageMoves) {
  struct {
    std::string keys;
    std::vector<int> firsts;  // first link of every page shown
  } cases[] = {
      {" \x1b", {1, 17}},
      {"  \x1b", {1, 17, 17}},  // space on the last page stays
      {"b\x1b", {1, 1}},        // back on page 1 stays
      {" b\x1b", {1, 17, 1}},
      {">\x1b", {1, 17}},
      {". <\x1b", {1, 17, 17, 1}},
      {"+,\x1b", {1, 17, 1}},
      {"\\\x1b", {1, 1}},
      {"99\r\x1b", {1, 1}},  // outside 1 to n: nothing marked
  };
  for (const auto& c : cases) {
    make_links(40);
    marks.assign(20, 0);
    pick(c.keys);
    std::vector<int> firsts;
    for (const auto& page : pages_shown()) firsts.push_back(page.empty() ? 0 : page[0]);
    EXPECT_EQ(firsts, c.firsts) << c.keys;
    EXPECT_EQ(marked(), std::vector<int>{}) << c.keys;
  }
}

TEST_F(LinkPickerTest, Marking) {
  struct {
    std::string keys;
    int result;
    std::vector<int> marked;
    size_t pages;
  } cases[] = {
      {"2-4\r", 3, {2, 3, 4}, 1},
      {"2-4/\x1b", KEY_ESCAPE, {2, 3, 4}, 2},
      {"2-4/3\r", 3, {2, 3, 4}, 2},  // a link marked again is not counted again
      {"4-2\r", 3, {2, 3, 4}, 1},
      {"20\r", 1, {20}, 1},
      {"21\r\x1b", KEY_ESCAPE, {}, 2},
      {"0\r\x1b", KEY_ESCAPE, {}, 2},
      {"\r\x1b", KEY_ESCAPE, {}, 2},  // Enter alone with nothing marked
      {"3/\r", 1, {3}, 2},            // Enter alone with something marked
      {"/\x1b", KEY_ESCAPE, {}, 2},
      {"*\r", 20, range(1, 20), 1},
  };
  for (const auto& c : cases) {
    make_links(20);
    EXPECT_EQ(pick(c.keys), c.result) << c.keys;
    EXPECT_EQ(marked(), c.marked) << c.keys;
    EXPECT_EQ(pages_shown().size(), c.pages) << c.keys;
  }
}

TEST_F(LinkPickerTest, ListLines) {
  write_file(home("ref.000"),
             encoded(LINK_HREF, "one", "http://h/1") + encoded(LINK_MAIL, "two", "mailto:a@b") +
                 encoded(LINK_HREF, "three", "c.html") + encoded(LINK_MAP, "four", "d.html") +
                 encoded(LINK_IMG, "five", "e.gif") +
                 encoded(LINK_HREF, std::string(80, 'x'), "f.html"));
  marks.assign(6, 0);
  marks[0] = '*';
  pick("\x1b");
  std::string screen = con.text();
  for (const std::string& line :
       std::vector<std::string>{"Mark|href| one\n",
                                "   2|mail| two\n",
                                "   3|href| three\n",
                                "   4| map| four\n",
                                "   5| img| five\n",
                                "   6|href| " + std::string(67, 'x') + "\n<77>"})
    EXPECT_NE(screen.find("\n" + line), std::string::npos) << line;

  // The backslash shows the addresses, and the flag stays inverted.
  pick("\\\x1b");
  screen = con.text();
  EXPECT_NE(screen.find("Col URL\n<27>\nMark|href| http://h/1\n"), std::string::npos);
  EXPECT_NE(screen.find("   2|mail| mailto:a@b\n"), std::string::npos);
  EXPECT_TRUE(settings.flags & OPT_SHOW_URL);
}

TEST_F(LinkPickerTest, ShiftJisLabelIsNotSplitAtTheCut) {
  std::string label = std::string(66, 'x') + "\x82\xa0";
  write_file(home("ref.000"), encoded(LINK_HREF, label, "a"));
  marks.assign(1, 0);
  pick("\x1b");
  EXPECT_NE(con.text().find("   1|href| " + std::string(66, 'x') + "\n"), std::string::npos);
}

TEST_F(LinkPickerTest, Search) {
  set_message(42, "Find: ");
  set_message(43, "No more.");
  struct {
    std::string keys;
    int result;
    std::vector<int> marked;
  } cases[] = {
      {"\tlink1\r\r", 1, {1}},              // Enter marks and ends the pick
      {"\tlink1\r\t\r", 1, {10}},           // Tab goes on to the next match
      {"\tlink1\r/\x1b", KEY_ESCAPE, {1}},  // "/" marks and shows the page
      {"\tlink1\r/\t\x1b\x1b", KEY_ESCAPE, {1}},
      {"\tzzz\r\x1b\x1b", KEY_ESCAPE, {}},
      {"\t\rlink2\r\r", 1, {2}},  // an empty line asks again
      {"\tlink1\r\x1b\x1b\x1b", KEY_ESCAPE, {}},
  };
  for (const auto& c : cases) {
    make_links(12);
    EXPECT_EQ(pick(c.keys), c.result) << c.keys;
    EXPECT_EQ(marked(), c.marked) << c.keys;
  }
  make_links(12);
  pick("\tzzz\r\x1b\x1b");
  EXPECT_NE(con.text().find("\nFind: zzz\nNo more.\n\nFind: "), std::string::npos);
  // The first link found is link 1, shown as a list line before the prompt.
  settings.flags &= uint16_t(~OPT_ANY_CASE);
  pick("\tLINK1\r\x1b\x1b");
  EXPECT_EQ(con.text().find("   1|href| link1\n<28>"), std::string::npos);
  settings.flags |= OPT_ANY_CASE;
  pick("\tLINK1\r\x1b\x1b\x1b");
  EXPECT_NE(con.text().find("\n\n   1|href| link1\n<28>"), std::string::npos);
}

TEST_F(LinkPickerTest, VoiceModeSpeaksOneLinkAPage) {
  voice_mode = true;
  write_file(home("ref.000"),
             encoded(LINK_HREF, "one", "http://h/1") + encoded(LINK_IMG, "two", "b.gif"));
  marks.assign(2, 0);
  EXPECT_EQ(pick(" \r"), 1);
  EXPECT_EQ(marked(), std::vector<int>{2});
  EXPECT_EQ(con.text().find("Page"), std::string::npos);
  EXPECT_NE(con.text().find("\n2 links, number 1: <112>\none\n<77>"), std::string::npos);
  EXPECT_NE(con.text().find("\n2 links, number 2: <115>\ntwo\n<77>"), std::string::npos);

  // "/" marks and stays; Enter on the same link counts it again.
  marks.assign(2, 0);
  EXPECT_EQ(pick("/\r"), 2);
  EXPECT_NE(con.text().find("number 1: <112>\none\n<111>\n<77>"), std::string::npos);

  marks.assign(2, 0);
  EXPECT_EQ(pick("?\x1b"), KEY_ESCAPE);
  EXPECT_NE(con.text().find("<106>\n<107>\n\n"), std::string::npos);
  voice_mode = false;
}

TEST_F(LinkPickerTest, AMissingFileCancels) {
  marks.assign(3, 0);
  con.clear();
  EXPECT_EQ(link_pick(home("none").c_str(), marks.data(), 3), KEY_ESCAPE);
  EXPECT_NE(con.text().find("File Error: Can't open < " + home("none") + " >"), std::string::npos);
}

}  // namespace
}  // namespace velk
