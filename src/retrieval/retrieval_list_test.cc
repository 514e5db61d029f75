// Tests of the retrieval list: counting, creating, duplicates, entries, picked bookmarks.
#include "retrieval/retrieval_list.h"

#include <string>

#include "testing/fakes.h"
#include "platform/file.h"
#include "retrieval/bookmarks.h"
#include "shell/config.h"

namespace velk {
namespace {

class retrieval_list_test : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    set_message(55, "already listed: %s");
    set_message(56, ";velk list");
    set_message(66, "%d added");
    set_message(32, "no bookmarks");
    list = home("retr_lst");
  }

  // Writes bookmark.rc, compiles it and picks with keys.
  void add(const std::string& bookmarks, const std::string& keys) {
    write_file(home("rc/bookmark.rc"), bookmarks);
    ASSERT_TRUE(bookmark_compile());
    con.clear();
    con.type(keys);
    list_add_bookmarks(list.c_str());
  }

  std::string list;
};

TEST_F(retrieval_list_test, list_path_is_in_the_home_directory) {
  char path[130];
  list_path(path);
  EXPECT_EQ(list, path);
}

TEST_F(retrieval_list_test, counting) {
  struct {
    std::string before;
    int count;
    std::string after;
  } cases[] = {
      {"", 0, ""},
      {"http://h/b", 1, "http://h/b\r\n"},
      {"http://h/a\r\nhttp://h/b", 2, "http://h/a\r\nhttp://h/b\r\n"},
      {";c\r\n\r\n#c\r\n ;z\r\n", 1, ";c\r\n\r\n#c\r\n ;z\r\n"},
      {";velk list\r\n\r\n", 0, ";velk list\r\n\r\n"},
      {"a\nb\n\n", 2, "a\nb\n\n"},
      {"h/" + std::string(2000, 'x') + "\r\n;c\r\n",
       1,
       "h/" + std::string(2000, 'x') + "\r\n;c\r\n"},
  };
  for (const auto& c : cases) {
    write_file(list, c.before);
    EXPECT_EQ(c.count, list_count(list.c_str())) << c.before.substr(0, 40);
    EXPECT_EQ(c.after, read_file(list)) << c.before.substr(0, 40);
  }
}

TEST_F(retrieval_list_test, counting_creates_a_missing_list_empty) {
  EXPECT_EQ(0, list_count(list.c_str()));
  EXPECT_TRUE(path_exists(list));
  EXPECT_EQ("", read_file(list));
  EXPECT_EQ(0, list_count(home("no/such/dir/retr_lst").c_str()));
}

TEST_F(retrieval_list_test, creating) {
  write_file(list, "http://old/\r\n");
  EXPECT_TRUE(list_create(list.c_str()));
  EXPECT_EQ(";velk list\r\n\r\n", read_file(list));
  EXPECT_EQ(0, list_count(list.c_str()));
  std::string bad = home("missing/retr_lst");
  EXPECT_FALSE(list_create(bad.c_str()));
  EXPECT_EQ("\nFile Error: Can't create < " + bad + " >\n\n", con.text());
}

TEST_F(retrieval_list_test, creating_on_a_full_drive_writes_nothing) {
  dsk.free_bytes = 10;  // the header needs 14
  set_message(38, "short %s %ld");
  set_message(72, "here");
  EXPECT_FALSE(list_create(list.c_str()));
  EXPECT_FALSE(path_exists(list));
  EXPECT_EQ("\nshort here 4\n\n", con.text());
}

TEST_F(retrieval_list_test, duplicate_comparison) {
  write_file(list,
             ";http://h/a\r\n  http://h/sp\r\nHTTP://H/A#top\r\nhttp://h/x#a#b\r\nhttp://h/long" +
                 std::string(1500, 'l') + "\r\n");
  struct {
    const char* url;
    bool found;
    const char* matched;
  } cases[] = {
      {"http://h/a", true, "HTTP://H/A#top"},
      {"http://h/x#a", true, "http://h/x#a#b"},
      {"http://h/x", false, ""},
      {"http://h/sp", false, ""},  // the line begins with blanks
      {"  http://h/sp", true, "http://h/sp"},
      {"http://h/", false, ""},
      {"l", false, ""},
  };
  file f;
  ASSERT_TRUE(f.open(list.c_str(), "a+t"));
  for (const auto& c : cases) {
    char matched[129] = "";
    EXPECT_EQ(c.found, list_find_url(f, c.url, matched)) << c.url;
    if (c.found) {
      EXPECT_STREQ(c.matched, matched) << c.url;
    }
  }
}

TEST_F(retrieval_list_test, entries_are_written_once_with_their_comments) {
  struct {
    const char* url;
    const char* heading;
    const char* comment;
    bool added;
    const char* written;
    const char* said;
  } cases[] = {
      {"http://h/a#part", "Doc", "Link", true, ";Doc\r\n;Link\r\nhttp://h/a\r\n\r\n", ""},
      {"http://h/b", "", "Link", true, ";Link\r\nhttp://h/b\r\n\r\n", ""},
      {"http://h/c", nullptr, "", true, ";\r\nhttp://h/c\r\n\r\n", ""},
      {"HTTP://H/OLD#y", nullptr, "Old", false, "", "already listed: http://h/old#x\n"},
  };
  for (const auto& c : cases) {
    write_file(list, ";velk list\r\n\r\nhttp://h/old#x\r\n");
    con.clear();
    file f;
    ASSERT_TRUE(f.open(list.c_str(), "a+t"));
    EXPECT_EQ(c.added, list_append_entry(f, c.url, c.heading, c.comment)) << c.url;
    f.close();
    EXPECT_EQ(read_file(list), std::string(";velk list\r\n\r\nhttp://h/old#x\r\n") + c.written)
        << c.url;
    EXPECT_EQ(con.text(), c.said) << c.url;
  }
}

TEST_F(retrieval_list_test, preparing_starts_a_missing_or_empty_list) {
  for (const char* before : {"", "http://h/\r\n"}) {
    if (*before) write_file(list, before);
    char path[130];
    list_prepare(path);
    EXPECT_EQ(std::string(path), list);
    file f;
    ASSERT_TRUE(list_open_append(f, path));
    f.close();
    EXPECT_EQ(read_file(list), *before ? before : ";velk list\r\n\r\n");
  }
}

TEST_F(retrieval_list_test, no_bookmarks) {
  list_add_bookmarks(list.c_str());
  EXPECT_EQ("no bookmarks\n", con.text());
  write_file(home("rc/bookmark.db"), std::string(80, 'x'));  // less than one record
  con.clear();
  list_add_bookmarks(list.c_str());
  EXPECT_EQ("no bookmarks\n", con.text());
  EXPECT_FALSE(path_exists(list));
}

TEST_F(retrieval_list_test, every_whole_record_of_the_database_is_offered) {
  // A file larger than the compiler writes is still paged to its end.
  std::string bytes;
  for (int i = 1; i <= 10001; ++i) {
    std::string record = "T" + std::to_string(i);
    record.resize(81, '\0');
    bytes += record;
  }
  write_file(home("rc/bookmark.db"), bytes + "partial");
  settings.screen_lines = 25;
  con.type(">\x1b");
  list_add_bookmarks(list.c_str());
  EXPECT_NE(std::string::npos, con.text().find("10001| T10001\n")) << con.text().substr(0, 200);
}

TEST_F(retrieval_list_test, picked_groups_are_appended_with_their_titles) {
  write_file(list, ";velk list\r\n\r\n");
  add("*Bookmark A\nhttp://h/a\n*Bookmark\n*Bookmark Weather\nhttp://h/w.html\n"
      "*Bookmark Three\r\nhttp://h/1\r\nhttp://h/2#frag\r\n\r\n; note\r\nh/3\r\n",
      "2-3\r");
  EXPECT_EQ(
      ";velk list\r\n\r\n"
      ";Weather\r\nhttp://h/w.html\r\n\r\n"
      ";Three\r\nhttp://h/1\r\n\r\n"
      ";Three\r\nhttp://h/2\r\n\r\n"
      ";Three\r\nh/3\r\n\r\n",
      read_file(list));
  EXPECT_NE(std::string::npos, con.text().find("\n4 added\n"));
}

TEST_F(retrieval_list_test, a_listed_url_is_not_added_again) {
  write_file(list, ";velk list\r\n\r\nHTTP://H/A#top\r\n");
  add("*Bookmark A\nhttp://h/a\nhttp://h/b\n", "1\r");
  EXPECT_EQ(";velk list\r\n\r\nHTTP://H/A#top\r\n;A\r\nhttp://h/b\r\n\r\n", read_file(list));
  EXPECT_NE(std::string::npos, con.text().find("\nalready listed: HTTP://H/A#top\n1 added\n"))
      << con.text();
  // A second pick of the same group finds both.
  con.clear();
  con.type("1\r");
  list_add_bookmarks(list.c_str());
  EXPECT_NE(std::string::npos, con.text().find("already listed: http://h/b\n0 added\n"))
      << con.text();
}

TEST_F(retrieval_list_test, escape_adds_nothing) {
  write_file(list, ";velk list\r\n\r\n");
  add("*Bookmark A\nhttp://h/a\n", "1/\x1b");
  EXPECT_EQ(";velk list\r\n\r\n", read_file(list));
  EXPECT_EQ(std::string::npos, con.text().find("added"));
}

TEST_F(retrieval_list_test, a_list_without_final_line_end_is_appended_to_on_a_new_line) {
  write_file(list, "http://h/x");
  list_count(list.c_str());
  add("*Bookmark A\nhttp://h/a\n", "*\r");
  EXPECT_EQ("http://h/x\r\n;A\r\nhttp://h/a\r\n\r\n", read_file(list));
}

TEST_F(retrieval_list_test, full_drive_skips_each_line_that_does_not_fit) {
  write_file(list, "");
  write_file(home("rc/bookmark.rc"), "*Bookmark A\nhttp://h/a\nhttp://h/b\n");
  ASSERT_TRUE(bookmark_compile());
  set_message(38, "short %s %ld");
  set_message(72, "here");
  dsk.free_bytes = 12;  // the title, the line with its LF, and six: 18
  con.clear();
  con.type("1\r");
  list_add_bookmarks(list.c_str());
  EXPECT_EQ("", read_file(list));
  EXPECT_NE(std::string::npos, con.text().find("\nshort here 6\n\n\nshort here 6\n\n0 added\n"))
      << con.text();
}

TEST_F(retrieval_list_test, unreadable_files_are_reported) {
  write_file(home("rc/bookmark.rc"), "*Bookmark A\nhttp://h/a\n");
  ASSERT_TRUE(bookmark_compile());
  std::string bad = home("missing/retr_lst");
  con.type("1\r");
  list_add_bookmarks(bad.c_str());
  EXPECT_NE(std::string::npos, con.text().find("\nFile Error: Can't append < " + bad + " >\n\n"));
  ::remove(home("rc/bookmark.rc").c_str());
  con.clear();
  con.type("1\r");
  list_add_bookmarks(list.c_str());
  EXPECT_NE(std::string::npos,
            con.text().find("\nFile Error: Can't open < " + home("rc/bookmark.rc") + " >\n\n"));
}

}  // namespace
}  // namespace velk
