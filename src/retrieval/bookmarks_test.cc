// Bookmarks: compiling bookmark.rc, the picker's pages and commands, search.
#include "retrieval/bookmarks.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/fakes.h"
#include "platform/file.h"
#include "shell/config.h"
#include "shell/keys.h"

namespace velk {
namespace {

// Works on bookmark.rc and bookmark.db under the test's home and reads the screen back from con.
// Compile tests mostly go through compile(), which writes the source text, compiles it and splits
// the database into titles. Picker tests mostly go through pick(), which builds a database, queues
// the keys and leaves the result in marks, where marked() reads it.
class bookmarks_test : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    settings.screen_lines = 25;  // 21 a page
    // Gives every test the "Title" heading and a case-sensitive search to start from; tests of the
    // other settings turn the flags on themselves.
    settings.flags &= uint16_t(~(OPT_SHOW_URL | OPT_ANY_CASE));
    // The expected screens below are built from these texts, so changing one changes them too.
    set_message(19, "Page %d/%d");
    set_message(20, "No. %s");
    set_message(21, "----");
    set_message(76, "pick:");
    set_message(101, "%d entries, entry %d.");
    set_message(52, "Cannot run [%s]");
  }

  std::string rc() { return home("rc/bookmark.rc"); }
  std::string db() { return home("rc/bookmark.db"); }

  // The titles of bookmark.db, checking each record's zero padding.
  std::vector<std::string> records() {
    std::string bytes = read_file(db());
    EXPECT_EQ(0u, bytes.size() % BOOKMARK_RECORD_SIZE);
    std::vector<std::string> titles;
    for (size_t at = 0; at + BOOKMARK_RECORD_SIZE <= bytes.size(); at += BOOKMARK_RECORD_SIZE) {
      std::string record = bytes.substr(at, BOOKMARK_RECORD_SIZE);
      // c_str() stops the title at its first NUL. All bytes after it must be zero: "News" leaves
      // 77 of 81, and a leftover from a longer title before it would show here.
      std::string title = record.c_str();
      EXPECT_EQ(std::string(size_t(BOOKMARK_RECORD_SIZE) - title.size(), '\0'),
                record.substr(title.size()));
      titles.push_back(title);
    }
    return titles;
  }

  std::vector<std::string> compile(const std::string& text) {
    write_file(rc(), text);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(bookmark_compile());
    return records();
  }

  // A bookmark.db of n records titled T1 ... Tn.
  void make_db(int n) {
    std::string bytes;
    for (int i = 1; i <= n; ++i) {
      std::string record = "T" + std::to_string(i);
      record.resize(BOOKMARK_RECORD_SIZE, '\0');
      bytes += record;
    }
    write_file(db(), bytes);
  }

  // The default of 50 records makes pages of 21, 21 and 8. The database and the marks are made
  // afresh, so no marks carry over from an earlier call; the text on con does, unless the test
  // clears it.
  int pick(const std::string& keys, int n = 50) {
    make_db(n);
    marks.assign(size_t(n), '\0');
    con.type(keys);
    return bookmark_pick(db().c_str(), marks.data(), n);
  }

  std::string marked() const {
    // Numbers count from 1 as on the screen, each followed by a blank: marks at indexes 2 and 3
    // give "3 4 ".
    std::string out;
    for (size_t i = 0; i < marks.size(); ++i)
      if (marks[i] == '*') out += std::to_string(i + 1) + " ";
    return out;
  }

  int count(const std::string& what) const {
    int found = 0;
    std::string screen = con.text();
    for (size_t at = screen.find(what); at != std::string::npos; at = screen.find(what, at + 1))
      ++found;
    return found;
  }

  std::vector<char> marks;
};

TEST_F(bookmarks_test, compile_rules) {
  std::string long_title(2000, 'L');
  // An untitled group takes its first address as title, a group without addresses leaves no
  // record, and a second address adds none. Lines opening with ';' or '#' and blank lines are
  // passed over. The mark needs no blank after it, so "*bookmarkX" is titled "X". Titles and
  // addresses used as titles are cut at 80 bytes, which leaves room for the NUL in a record of 81.
  struct {
    std::string text;
    std::vector<std::string> titles;
  } cases[] = {
      {"*Bookmark News\nhttp://h/\n*Bookmark\nhttp://h/x.html\n", {"News", "http://h/x.html"}},
      {"*Bookmark A\n*Bookmark B\nhttp://h/b\n", {"B"}},
      {"http://before/\n*BOOKMARK  \tWeather \r\nhttp://h/w\r\nhttp://h/w2\r\n", {"Weather "}},
      {";*Bookmark c\n#x\n\n*bookmarkX\n\nhttp://h/\n*Bookmark none\n", {"X"}},
      {"*Bookmark " + long_title + "\nhttp://h/l\n", {std::string(80, 'L')}},
      {"*Bookmark\n   " + std::string(100, 'u') + "\n", {std::string(80, 'u')}},
      {"*Bookmark \x93\xfa\x96\x7b\nhttp://h/j\n", {"\x93\xfa\x96\x7b"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.titles, compile(c.text)) << c.text;
}

TEST_F(bookmarks_test, compile_stops_at_ten_thousand_records) {
  std::string text;
  // One group more than the limit. The compile loop checks its count before asking for the next
  // group, so G10001 is not read.
  for (int i = 1; i <= 10001; ++i)
    text += "*Bookmark G" + std::to_string(i) + "\nhttp://h/" + std::to_string(i) + "\n";
  std::vector<std::string> titles = compile(text);
  ASSERT_EQ(10000u, titles.size());
  EXPECT_EQ("G10000", titles.back());
  EXPECT_EQ(810000u, read_file(db()).size());
}

TEST_F(bookmarks_test, compile_survives_binary_garbage_and_long_lines) {
  std::string garbage;
  // 97 is odd, so the formula runs through all 256 byte values, NUL and line ends included, 16
  // times in 4096 bytes. The line end added after the garbage lets the first mark start a line.
  for (int i = 0; i < 4096; ++i) garbage.push_back(char((i * 97 + 13) % 256));
  std::string text = garbage + "\n*Bookmark " + std::string(2000, '\x93') + "\nhttp://h/" +
                     std::string(2000, 'p') + "\n*Bookmark Last\n" + std::string(3000, 'q') + "\n";
  std::vector<std::string> titles = compile(text);
  ASSERT_GE(titles.size(), 2u);
  EXPECT_EQ("Last", titles.back());
  for (const std::string& t : titles) EXPECT_LE(t.size(), 80u);
}

TEST_F(bookmarks_test, compile_failures) {
  // There is no bookmark.rc yet, so compiling ends before a temporary file is begun.
  EXPECT_FALSE(bookmark_compile());
  EXPECT_EQ("\nFile Error: Can't open < " + rc() + " >\n\n", con.text());
  con.clear();
  write_file(rc(), "*Bookmark a\nhttp://h/\n");
  ::mkdir(db().c_str(), 0755);
  // The directory in the way cannot be replaced by a file. The message names bookmark.db, not the
  // temporary file.
  EXPECT_FALSE(bookmark_compile());
  EXPECT_EQ("\nFile Error: Can't create < " + db() + " >\n\n", con.text());
}

// A bookmark.db cut off by a full drive would look newer than bookmark.rc
// and never be compiled again: the old one stays and the failure is told.
TEST_F(bookmarks_test, full_drive_keeps_the_old_bookmark_db_and_fails) {
  std::string old(BOOKMARK_RECORD_SIZE, '\0');
  old.replace(0, 3, "Old");
  write_file(db(), old);
  write_file(rc(), "*Bookmark a\nhttp://h/\n*Bookmark b\nhttp://h/b\n");
  // One byte less than a record needs, so the space check refuses the first record before anything
  // is written.
  dsk.free_bytes = 80;
  set_message(38, "short %s %ld");
  set_message(72, "here");
  EXPECT_FALSE(bookmark_compile());
  EXPECT_EQ("\nshort here 1\n\n", con.text());
  EXPECT_EQ(std::vector<std::string>{"Old"}, records());
  // Leaving bookmark_compile without commit() must also remove the temporary file.
  EXPECT_FALSE(path_exists(home("rc/temp.000")));
}

TEST_F(bookmarks_test, a_rename_that_fails_keeps_the_old_bookmark_db) {
  write_file(rc(), "*Bookmark a\nhttp://h/\n");
  ::mkdir(db().c_str(), 0755);  // the rename over it fails
  EXPECT_FALSE(bookmark_compile());
  EXPECT_EQ("\nFile Error: Can't create < " + db() + " >\n\n", con.text());
  EXPECT_FALSE(path_exists(home("rc/temp.000")));
}

TEST_F(bookmarks_test, first_page_layout) {
  EXPECT_EQ(KEY_ESCAPE, pick("\x1b"));
  std::string expected = "\nPage 1/3\nNo. Title\n----\n";
  // Numbers are right-aligned in four columns: three blanks before 9, two before 10.
  for (int i = 1; i <= 21; ++i)
    expected += (i < 10 ? "   " : "  ") + std::to_string(i) + "| T" + std::to_string(i) + "\n";
  EXPECT_EQ(expected + "pick:\n", con.text());
}

TEST_F(bookmarks_test, paging) {
  // Space and '+' go forward, 'b', 'B' and '-' back, '>' and '.' to the last page, '<' and ',' to
  // the first. A move past either end draws the same page again, which adds one more header to the
  // list.
  struct {
    std::string keys;
    std::vector<std::string> pages;  // page headers in order
  } cases[] = {
      {"  \x1b", {"Page 1/3", "Page 2/3", "Page 3/3"}},
      {"   \x1b", {"Page 1/3", "Page 2/3", "Page 3/3", "Page 3/3"}},  // Space on the last page
      {"++b\x1b", {"Page 1/3", "Page 2/3", "Page 3/3", "Page 2/3"}},
      {"B-\x1b", {"Page 1/3", "Page 1/3", "Page 1/3"}},
      {">b<\x1b", {"Page 1/3", "Page 3/3", "Page 2/3", "Page 1/3"}},
      {".,\x1b", {"Page 1/3", "Page 3/3", "Page 1/3"}},
  };
  for (const auto& c : cases) {
    con.clear();
    EXPECT_EQ(KEY_ESCAPE, pick(c.keys));
    std::vector<std::string> pages;
    std::string screen = con.text();
    for (size_t at = screen.find("Page "); at != std::string::npos;
         at = screen.find("Page ", at + 1))
      pages.push_back(screen.substr(at, 8));
    EXPECT_EQ(c.pages, pages) << c.keys;
  }
  // The last page holds records 43 to 50 and no more.
  con.clear();
  pick(">\x1b");
  EXPECT_NE(std::string::npos, con.text().find("  43| T43\n"));
  // The prompt directly after record 50 shows that no line follows it.
  EXPECT_NE(std::string::npos, con.text().find("  50| T50\npick:"));
}

TEST_F(bookmarks_test, marking_commands) {
  // '/' marks and stays in the picker, while Enter marks and returns the number of marks. A range
  // may run backwards. Numbers outside 1 to 50 are refused, and "1-51" marks nothing at all, not
  // even its valid part. A second '/' does not take a mark away. Escape returns KEY_ESCAPE but
  // leaves the marks already made in the caller's array.
  struct {
    std::string keys;
    int result;
    std::string marked;
  } cases[] = {
      {"3-5\r", 3, "3 4 5 "},
      {"5-3\r", 3, "3 4 5 "},
      {"3/\x1b", KEY_ESCAPE, "3 "},
      {"3/4\r", 2, "3 4 "},
      {"3/3\r", 1, "3 "},  // already marked: counted once
      {"0\r\x1b", KEY_ESCAPE, ""},
      {"1-51\r\x1b", KEY_ESCAPE, ""},
      {"50\r", 1, "50 "},
      {"\r\x1b", KEY_ESCAPE, ""},  // Enter with nothing marked redraws
      {"/\x1b", KEY_ESCAPE, ""},
      {"7/\r", 1, "7 "},
      {"7//\x1b", KEY_ESCAPE, "7 "},
  };
  for (const auto& c : cases) {
    con.clear();
    EXPECT_EQ(c.result, pick(c.keys)) << c.keys;
    EXPECT_EQ(c.marked, marked()) << c.keys;
  }
}

TEST_F(bookmarks_test, star_marks_everything_and_returns_n) {
  // Record 2 is marked beforehand and must not be counted twice: the result is 50, not 51.
  EXPECT_EQ(50, pick("2/*\r"));
  EXPECT_EQ(std::string(50, '*'), std::string(marks.begin(), marks.end()));
  EXPECT_EQ(50, pick("*/"));
}

TEST_F(bookmarks_test, a_mark_shows_on_the_redrawn_page) {
  EXPECT_EQ(KEY_ESCAPE, pick("12/\x1b"));
  // One line from each drawing: the number before marking, then "Mark" in its place.
  EXPECT_EQ(1, count("  12| T12\n"));
  EXPECT_EQ(1, count("Mark| T12\n"));
}

TEST_F(bookmarks_test, help_and_view) {
  set_message(106, "help one");
  set_message(107, "help two");
  std::strcpy(settings.viewer_cmd, "pager");
  write_file(rc(), "*Bookmark a\nhttp://h/\n");
  // bookmark_items::command opens bookmark.rc in the viewer and returns false, so the picker goes
  // on and draws its page again. That is why "Page 1/1" is counted twice below.
  EXPECT_EQ(KEY_ESCAPE, pick("v\x1b", 3));
  ASSERT_EQ(1u, proc.commands.size());
  EXPECT_EQ((std::vector<std::string>{"pager", rc()}), proc.commands[0]);
  EXPECT_EQ(2, count("Page 1/1"));
  // '?' is a command of its own only in voice mode; elsewhere it is ignored.
  con.clear();
  EXPECT_EQ(KEY_ESCAPE, pick("?\x1b", 3));
  EXPECT_EQ(0, count("help one"));
}

TEST_F(bookmarks_test, show_url_heading) {
  settings.flags |= OPT_SHOW_URL;
  pick("\x1b", 2);
  EXPECT_EQ(1, count("No. URL\n"));
}

TEST_F(bookmarks_test, show_lines) {
  // Positions count from 0, so index 11 is shown as 12. The array needs an entry for every
  // position shown, because bookmark_show reads marks[position].
  char marks_buf[13] = {};
  bookmark_show("Weather", 11, 13, marks_buf);
  marks_buf[11] = '*';
  bookmark_show("Weather", 11, 13, marks_buf);
  // 73 bytes of title are shown, though a record holds up to 80. In the next call the leading tab
  // goes and the inner one becomes a blank.
  bookmark_show(std::string(90, 'w').c_str(), 0, 13, marks_buf);
  bookmark_show("\tTabbed\ttitle", 1, 13, marks_buf);
  EXPECT_EQ(
      "  12| Weather\nMark| Weather\n   1| " + std::string(73, 'w') + "\n   2| Tabbed title\n",
      con.text());
}

TEST_F(bookmarks_test, voice_mode_shows_one_entry_a_page_and_enter_marks_it) {
  voice_mode = true;
  set_message(111, "marked.");
  set_message(106, "help one");
  set_message(107, "help two");
  // Space moves on to entry 2, and Enter without a number marks the entry being read. On an
  // ordinary page, the same Enter with nothing marked only redraws.
  EXPECT_EQ(1, pick(" \r", 3));
  EXPECT_EQ("2 ", marked());
  EXPECT_EQ("\n3 entries, entry 1. T1\npick:\n\n3 entries, entry 2. T2\npick:\n", con.text());
  con.clear();
  // '/' marks entry 1 and reads it again, now with "marked."; '?' gives both help texts and then
  // the entry once more.
  EXPECT_EQ(KEY_ESCAPE, pick("/?\x1b", 3));
  EXPECT_EQ(
      "\n3 entries, entry 1. T1\npick:\n\n3 entries, entry 1. T1\nmarked.\npick:?\n"
      "help one\nhelp two\n\n\n3 entries, entry 1. T1\nmarked.\npick:\n",
      con.text());
}

TEST_F(bookmarks_test, search_finds_unmarked_titles) {
  std::string bytes;
  for (const char* t : {"Daily NEWS", "Weather", "news of the week", "Sports"}) {
    std::string record = t;
    record.resize(BOOKMARK_RECORD_SIZE, '\0');
    bytes += record;
  }
  set_message(42, "find:");
  set_message(43, "no more");
  set_message(28, "?");
  // Tab opens the search; Enter on a found title marks it and ends the picker. The fifth case
  // enters an empty text, which is asked for again, then passes both matches with Tab; one Escape
  // leaves the search and the next the picker. In the last, Escape drops the match and a new text
  // finds record 2.
  struct {
    bool any_case;
    std::string keys;
    int result;
    std::string marked;
  } cases[] = {
      {true, "\tnews\r\r", 1, "1 "},
      {false, "\tnews\r\r", 1, "3 "},
      {true, "\tnews\r\t\r", 1, "3 "},            // Tab goes on to the next match
      {true, "\tnews\r/\x1b", KEY_ESCAPE, "1 "},  // '/' marks and goes back to the page
      {true, "\t\rnews\r\t\t\x1b\x1b", KEY_ESCAPE, ""},
      {true, "1/\tnews\r\r", 2, "1 3 "},  // marked records are passed over
      {true, "\tnews\r\x1bweather\r\r", 1, "2 "},
  };
  for (const auto& c : cases) {
    write_file(db(), bytes);
    marks.assign(4, '\0');
    settings.flags = uint16_t(c.any_case ? settings.flags | OPT_ANY_CASE
                                         : settings.flags & ~OPT_ANY_CASE);
    con.clear();
    con.type(c.keys);
    EXPECT_EQ(c.result, bookmark_pick(db().c_str(), marks.data(), 4)) << c.keys;
    EXPECT_EQ(c.marked, marked()) << c.keys;
  }
  // Escape from a found entry reports the end and asks again.
  EXPECT_EQ(1, count("no more\n")) << con.text();
}

TEST_F(bookmarks_test, search_screen) {
  set_message(42, "find:");
  set_message(43, "no more");
  set_message(28, "?");
  settings.flags |= OPT_ANY_CASE;
  EXPECT_EQ(KEY_ESCAPE, pick("\tt4\r\t\x1b\x1b", 5));
  std::string screen = con.text();
  size_t at = screen.find("pick:\n\nfind:");
  ASSERT_NE(std::string::npos, at) << screen;
  // 51 is the length of the expected text and must change with it. Tab passes the only match, so
  // "no more" appears and the text is asked for again; Escape there brings back the page.
  EXPECT_EQ("pick:\n\nfind:t4\n\n   4| T4\n?\nno more\n\nfind:\n\nPage 1/1", screen.substr(at, 51));
}

TEST_F(bookmarks_test, damaged_database) {
  // A size that is not a multiple of 81 counts whole records; the caller
  // passes n from the size, and the picker stops at the end of the file.
  std::string bytes(81 * 2 + 40, 'A');  // no NUL anywhere
  write_file(db(), bytes);
  marks.assign(3, '\0');
  con.type("3\r\x1b");
  // 202 bytes hold two whole records, so record 3 cannot be loaded although n promises it. The
  // picker then ends with 0 marks, not KEY_ESCAPE.
  EXPECT_EQ(0, bookmark_pick(db().c_str(), marks.data(), 3));
  EXPECT_EQ(1, count("   1| " + std::string(73, 'A') + "\n"));
}

TEST_F(bookmarks_test, missing_database_cancels) {
  marks.assign(2, '\0');
  EXPECT_EQ(KEY_ESCAPE, bookmark_pick(db().c_str(), marks.data(), 2));
  // The message is the whole screen: the file is opened before any page is drawn.
  EXPECT_EQ("\nFile Error: Can't open < " + db() + " >\n\n", con.text());
}

TEST_F(bookmarks_test, tiny_screen_still_pages) {
  // 25 lines show 21 records, so 3 lines leave room for none. A page still holds one, and two
  // records make two pages.
  settings.screen_lines = 3;
  EXPECT_EQ(KEY_ESCAPE, pick(" \x1b", 2));
  EXPECT_EQ(1, count("Page 2/2"));
}

}  // namespace
}  // namespace velk
