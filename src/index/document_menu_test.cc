// Tests of the document index and its menu, its commands and the conversion settings.
#include "index/document_menu.h"

#include "index/index_browser.h"
#include "index/index_test_support.h"
#include "retrieval/doc_file_name.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "testing/fake_net.h"

namespace velk {
namespace {

// Drives the index with typed keys and checks the text on the fake console and the files left
// behind. make_index writes an index with its documents, run feeds keys to document_index, and
// some tests call a command directly with marks they set themselves. Keys go first to the browser,
// where Enter opens the menu, and then to the menu; most runs end in two Escs, one for the menu
// and one for the browser. Messages without a text set here appear as their number in angle
// brackets, such as <61>.
class DocumentMenuTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    // Stands in for the external viewer and print commands, so that no real program is started.
    sys().process = &viewer;
    std::strcpy(settings.viewer_cmd, "view");
    std::strcpy(settings.print_cmd, "lpr");
    // The formats must take the arguments the code passes: page and page count here, a title for
    // 95, a number for 90.
    set_message(22, "Page %d/%d");
    set_message(95, "first: %s");
    set_message(90, " and %d more");
    current_page = 0;
    // A global that outlives a test, as current_page is; without the reset, the first page shown
    // would depend on the test run before.
    browse_last_page = true;
    marks.assign(1024, 0);
  }
  // n entries, each with its stored document.
  void make_index(int n) {
    std::vector<index_entry> entries;
    // Titles count from 1 and positions from 0, so marks[1] is the entry titled doc2.
    for (int k = 0; k < n; ++k) {
      index_entry e = test_entry("doc" + std::to_string(k + 1), DOC_PLAIN);
      char full[PATH_SIZE];
      // Puts the document's name into e.file_name, so it has to come before e is added to entries.
      ASSERT_TRUE(doc_file_name(full, e.file_name, current_data_dir, DOC_PLAIN, ""));
      write_file(full, std::string(e.title) + "\n");
      entries.push_back(e);
    }
    write_index(data("index.tbl"), entries);
  }
  void run(const std::string& keys) {
    // Drops the text of an earlier run, so that a search finds only what this run printed.
    con.clear();
    con.type(keys);
    document_index();
  }
  std::vector<std::string> page_headers() {
    std::vector<std::string> out;
    std::string screen = con.text();
    // Takes each header from "Page " to the end of its line, in the order shown, which gives the
    // sequence of pages visited.
    for (size_t at = screen.find("Page "); at != std::string::npos;
         at = screen.find("Page ", at + 1))
      out.push_back(screen.substr(at, screen.find('\n', at) - at));
    return out;
  }
  // Reads the file again at each call, so a test sees what was really written.
  std::string index_title(int k) { return read_index(data("index.tbl"))[size_t(k)].title; }
  // Keeps the contents of the files it is given in seen, because view_documents deletes its
  // temporary copy once the viewer returns.
  copying_process viewer;
  std::vector<char> marks;
};

TEST_F(DocumentMenuTest, AnEmptyIndexGoesBackAtOnce) {
  set_message(60, "empty");
  run("");
  EXPECT_EQ(con.text(), "empty\n\n");
  // The second case: an index file that exists but holds no entries must act like the one before.
  write_index(data("index.tbl"), {});
  run("");
  EXPECT_EQ(con.text(), "empty\n\n");
}

TEST_F(DocumentMenuTest, TheHeaderNamesTheFirstMarkedEntry) {
  make_index(5);
  // Marks 2, 3 and 4, so the heading names doc2 and message 90 gets 3 - 1 = 2.
  run("2-4\r\x1b\x1b");
  EXPECT_NE(con.text().find("\n<61>\n\nfirst: doc2 and 2 more\n\n<9>\n<10>\n<11>\n<18>"),
            std::string::npos);
  run("3\r\x1b\x1b");
  EXPECT_NE(con.text().find("first: doc3\n"), std::string::npos);
  // With a single mark, message 90 is not printed at all.
  EXPECT_EQ(con.text().find("more"), std::string::npos);
}

TEST_F(DocumentMenuTest, EscInTheMenuShowsTheBrowserAgainWithoutMarks) {
  make_index(5);
  run("2\r\x1b\x1b");
  std::string screen = con.text();
  // The searches below start at the menu, because the first browser screen above it would match as
  // well.
  size_t menu = screen.find("<61>");
  ASSERT_NE(menu, std::string::npos);
  // The browser again, entry 2 shown with its number instead of "Mark".
  EXPECT_NE(screen.find("   2|", menu), std::string::npos);
  EXPECT_EQ(screen.find("Mark|", menu), std::string::npos);
  EXPECT_TRUE(browse_last_page);  // set by the final Esc in the browser
}

TEST_F(DocumentMenuTest, TheBrowserReopensOnThePageSeenLast) {
  // Enough entries for three pages, so that staying on page 2 differs from opening on the last
  // page.
  make_index(45);
  // Page 3, back to page 2, mark 20, print, leave the menu: page 2 again.
  run("b20\rp\x1b\x1b");
  EXPECT_EQ(page_headers(), (std::vector<std::string>{"Page 3/3", "Page 2/3", "Page 2/3"}));
  EXPECT_EQ(viewer.commands.size(), 1u);
  // After Esc in the browser the next visit opens on the last page.
  run("\x1b");
  EXPECT_EQ(page_headers(), std::vector<std::string>{"Page 3/3"});
}

TEST_F(DocumentMenuTest, ViewFromTheMenuClearsTheUnreadMark) {
  make_index(3);
  char full[PATH_SIZE];
  index_entry e = read_index(data("index.tbl"))[1];
  // May give e another file name, which is why the entry is put back into the index below.
  ASSERT_TRUE(doc_file_name(full, e.file_name, current_data_dir, DOC_PLAIN, ""));
  write_file(full, "two\n");
  auto entries = read_index(data("index.tbl"));
  entries[1] = e;
  write_index(data("index.tbl"), entries);
  // The first Enter leaves the browser, the second is the menu's command to view.
  run("2\r\r\x1b\x1b");
  ASSERT_EQ(viewer.seen.size(), 1u);
  // The viewer gets a converted copy, in which the line ends with CR LF, not the stored file.
  EXPECT_EQ(viewer.seen[0], "two\r\n");
  EXPECT_EQ(read_index(data("index.tbl"))[1].unread, 0);
}

TEST_F(DocumentMenuTest, EraseFromTheMenuShowsTheBrowserWithTheNewCount) {
  make_index(3);
  set_message(22, "Page %d/%d");
  // One Esc is enough here: a successful erase ends the menu by itself, and the Esc leaves the
  // browser.
  run("2\re\x1b");
  EXPECT_EQ(titles(read_index(data("index.tbl"))), (std::vector<std::string>{"doc1", "doc3"}));
  std::string screen = con.text();
  size_t erase = screen.find("<61>");
  ASSERT_NE(erase, std::string::npos);
  EXPECT_NE(screen.find("   2|", erase), std::string::npos);
  // Two entries are left, so no line numbered 3 may follow the menu.
  EXPECT_EQ(screen.find("   3|", erase), std::string::npos);
}

TEST_F(DocumentMenuTest, VoiceModeMenuIsTerseAndHelpOnQuestionMark) {
  make_index(2);
  voice_mode = true;
  // Enter without a mark takes doc2 here; then come two requests for help and the two Escs.
  run("\r??\x1b\x1b");
  std::string screen = con.text();
  size_t menu = screen.find("<61>\nfirst: doc2\n");
  ASSERT_NE(menu, std::string::npos);
  EXPECT_EQ(screen.find("<18>", menu), std::string::npos);
  size_t help = screen.find("<9>\n<10>\n<11>\n", menu);
  ASSERT_NE(help, std::string::npos);
  // Searching from help + 1 proves a second printing, one for each question mark.
  EXPECT_NE(screen.find("<9>\n<10>\n<11>\n", help + 1), std::string::npos);
}

TEST_F(DocumentMenuTest, QueueingAnAddressAlreadyListedAddsNothing) {
  make_index(1);
  write_file(home("retr_lst"), "; list\r\nHTTP://H/Doc1#sec\r\n");
  set_message(55, "listed: %s");
  set_message(66, "added %d");
  marks[0] = MARK;
  EXPECT_EQ(queue_for_retrieval(marks.data()), 0);
  EXPECT_NE(con.text().find("listed: HTTP://H/Doc1#sec\n"), std::string::npos);
  EXPECT_NE(con.text().find("\nadded 0\n"), std::string::npos);
  // The list has to stay the same to the byte, with neither a title line nor an empty line added.
  EXPECT_EQ(read_file(home("retr_lst")), "; list\r\nHTTP://H/Doc1#sec\r\n");
}

TEST_F(DocumentMenuTest, QueueingCreatesTheListAndCutsTheFragment) {
  make_index(2);
  auto entries = read_index(data("index.tbl"));
  std::strcpy(entries[1].url, "http://h/two.html#part");
  write_index(data("index.tbl"), entries);
  // The text that opens a newly created list; it appears once, before both entries.
  set_message(56, "; header");
  marks[0] = marks[1] = MARK;
  EXPECT_EQ(queue_for_retrieval(marks.data()), 2);
  EXPECT_EQ(read_file(home("retr_lst")),
            "; header\r\n\r\n;doc1\r\nhttp://h/doc1\r\n\r\n;doc2\r\nhttp://h/two.html\r\n\r\n");
}

TEST_F(DocumentMenuTest, FollowingALinkQueuesItsAddressAndOffersTheRetrieveMenu) {
  index_entry e = test_entry("Start page", DOC_HTML);
  std::strcpy(e.url, "http://h/d/page.html#top");
  char full[PATH_SIZE];
  ASSERT_TRUE(doc_file_name(full, e.file_name, current_data_dir, DOC_HTML, ""));
  write_file(full,
             "<html><head><title>Start</title></head>\n<body><a href=\"a.html\">A</a>\n"
             "<a href=\"../next.html#sec\">Next page</a></body></html>\n");
  write_index(data("index.tbl"), {e});
  set_message(25, "Links %d/%d");
  set_message(56, "; list");
  set_message(66, "added %d");
  set_message(8, "RETRIEVE MENU");
  // Browser: mark 1; menu: r; picker: link 2; retrieve menu: Esc; menu: Esc;
  // browser: Esc.
  run("1\rr2\r\x1b\x1b\x1b");
  // The page the link was found on is named above the link's own text, and link 1, not chosen, is
  // absent.
  EXPECT_EQ(read_file(home("retr_lst")),
            "; list\r\n\r\n;Start page\r\n;Next page\r\nhttp://h/next.html\r\n\r\n");
  std::string screen = con.text();
  size_t picker = screen.find("Links 1/1\n");
  ASSERT_NE(picker, std::string::npos);
  EXPECT_NE(screen.find("   1|href| A\n   2|href| Next page\n<77>", picker), std::string::npos);
  size_t added = screen.find("added 1\n", picker);
  ASSERT_NE(added, std::string::npos);
  EXPECT_NE(screen.find("RETRIEVE MENU", added), std::string::npos);
  // No key may be left over: a menu that failed to appear would leave its Esc untaken.
  EXPECT_TRUE(con.keys.empty());
  EXPECT_EQ(con.exhausted, 0);
  // The temporary files of the link search must be gone by the end.
  EXPECT_FALSE(path_exists(home("tmp/temp.000")));
  EXPECT_FALSE(path_exists(home("tmp/ref.000")));
}

TEST_F(DocumentMenuTest, AFollowedLinkRetrievedShowsTheMenuAgainAndThenTheNewEntry) {
  // The fake network is shared between tests, so it is emptied here and again at the end.
  fake_net_reset();
  fake_net().replies.push_back(
      {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>N</title>"});
  index_entry e = test_entry("Start page", DOC_HTML);
  std::strcpy(e.url, "http://h/d/page.html");
  char full[PATH_SIZE];
  ASSERT_TRUE(doc_file_name(full, e.file_name, current_data_dir, DOC_HTML, ""));
  write_file(full, "<a href=\"next.html\">Next</a>");
  write_index(data("index.tbl"), {e});
  set_message(61, "DOCUMENT MENU");
  set_message(56, "; list");
  // Browser: mark 1; menu: r; picker: link 1; retrieve menu: r; menu: Esc;
  // browser: Esc.
  run("1\rr1\rr\x1b\x1b");
  ASSERT_EQ(fake_net().requests.size(), 1u);
  // A result of 0 means that the request begins with this line; next.html was resolved against
  // /d/page.html.
  EXPECT_EQ(fake_net().requests[0].find("GET /d/next.html HTTP/1.0\r\n"), 0u);
  EXPECT_EQ(read_index(data("index.tbl")).size(), 2u);
  EXPECT_TRUE(browse_last_page);
  std::string screen = con.text();
  // Looks for the second menu by starting one character after the first.
  size_t request = screen.find("DOCUMENT MENU", screen.find("DOCUMENT MENU") + 1);
  EXPECT_NE(request, std::string::npos);  // the menu again after the retrieval
  // Straight back to the menu: no empty line of a finished command between.
  EXPECT_EQ(screen.substr(request - 7, 7), " <54>\n\n");
  EXPECT_NE(screen.find("Page 1/1", request), std::string::npos);
  EXPECT_NE(screen.find("   2|", request), std::string::npos);
  EXPECT_TRUE(con.keys.empty());
  EXPECT_EQ(con.exhausted, 0);
  fake_net_reset();
}

TEST_F(DocumentMenuTest, FollowingNothingNewDoesNotOfferTheRetrieveMenu) {
  make_index(1);  // a plain text entry has no links to follow
  set_message(8, "RETRIEVE MENU");
  set_message(80, "not html: %d");
  // There is no Esc for a retrieve menu in these keys, so one that opened would upset the count
  // checked below.
  run("1\rr\x1b\x1b");
  EXPECT_NE(con.text().find("not html: 1\n"), std::string::npos);
  EXPECT_EQ(con.text().find("RETRIEVE MENU"), std::string::npos);
  EXPECT_TRUE(con.keys.empty());
  EXPECT_EQ(con.exhausted, 0);
}

TEST_F(DocumentMenuTest, RetrieveAgainWithNothingNewDoesNotOfferTheRetrieveMenu) {
  make_index(1);
  write_file(home("retr_lst"), "http://h/doc1\r\n");
  // Messages 7 and 8 get the same text, so that the search catches either one.
  set_message(7, "RETRIEVE MENU");
  set_message(8, "RETRIEVE MENU");
  run("1\rl\x1b\x1b");
  EXPECT_EQ(con.text().find("RETRIEVE MENU"), std::string::npos);
}

TEST_F(DocumentMenuTest, BookmarksForTwoMarkedEntries) {
  make_index(3);
  set_message(96, "bookmarks %d");
  marks[0] = marks[2] = MARK;
  add_bookmarks(marks.data());
  EXPECT_EQ(read_file(home("rc/bookmark.rc")),
            "*Bookmark doc1\r\nhttp://h/doc1\r\n\r\n*Bookmark doc3\r\nhttp://h/doc3\r\n\r\n");
  EXPECT_NE(con.text().find("\nbookmarks 2\n"), std::string::npos);
  // Shows that the compile ran after the append.
  EXPECT_TRUE(path_exists(home("rc/bookmark.db")));

  // Old text that does not end in an empty line is set off by one.
  write_file(home("rc/bookmark.rc"), "*Old\r\nhttp://o/\r\n");
  marks.assign(1024, 0);
  marks[1] = MARK;
  add_bookmarks(marks.data());
  EXPECT_EQ(read_file(home("rc/bookmark.rc")),
            "*Old\r\nhttp://o/\r\n\r\n*Bookmark doc2\r\nhttp://h/doc2\r\n\r\n");

  // Text that already ends in an empty line gets no second one.
  marks.assign(1024, 0);
  marks[2] = MARK;
  add_bookmarks(marks.data());
  EXPECT_EQ(read_file(home("rc/bookmark.rc")),
            "*Old\r\nhttp://o/\r\n\r\n*Bookmark doc2\r\nhttp://h/doc2\r\n\r\n"
            "*Bookmark doc3\r\nhttp://h/doc3\r\n\r\n");
}

TEST_F(DocumentMenuTest, TitleEditsOfEntriesBeyondTheFirst64K) {
  make_index(400);
  marks[1] = marks[299] = marks[399] = MARK;
  // Enter keeps doc2; an emptied line keeps doc300; doc400 gets an 'x'.
  con.type("\r\b\b\b\b\b\b\rx\r");
  edit_titles(marks.data());
  EXPECT_EQ(index_title(1), "doc2");
  EXPECT_EQ(index_title(299), "doc300");
  EXPECT_EQ(index_title(399), "doc400x");
  // The neighbour of an edited entry shows that the write did not land one position off.
  EXPECT_EQ(index_title(398), "doc399");
}

TEST_F(DocumentMenuTest, EscStopsTheAddressEdits) {
  make_index(3);
  marks[0] = marks[2] = MARK;
  con.type("/a\r\x1b");
  edit_urls(marks.data());
  auto entries = read_index(data("index.tbl"));
  // The first address is written although Esc ended the second question: answers are collected
  // before anything is stored.
  EXPECT_STREQ(entries[0].url, "http://h/doc1/a");
  EXPECT_STREQ(entries[2].url, "http://h/doc3");
}

TEST_F(DocumentMenuTest, ConversionSettings) {
  // A space moves the choice one word on and wraps at the end. With no flag set, "h" starts on 1,
  // "html"; one space brings it to 0, "plain", and Enter sets OPT_HTML_TO_TEXT. With "k", two
  // spaces lead from 0 to 2, while Esc in their place of Enter leaves 0.
  struct {
    std::string keys;
    uint16_t flags_before;
    uint16_t kanji_after;
    uint16_t flags_after;
  } cases[] = {
      {"k  \r\x1b", 0, 2, 0},
      {"k  \x1b\x1b", 0, 0, 0},
      {"k    \r\x1b", 0, 4, 0},  // the fifth choice, utf8
      {"h \r\x1b", 0, 0, OPT_HTML_TO_TEXT},
      {"h \r\x1b", OPT_HTML_TO_TEXT, 0, 0},
      {"a \r\x1b", OPT_LINK_BRACKET, 0, 0},
      {"i \r\x1b", 0, 0, OPT_SHOW_IMAGES},
      {"s\r\x1b", OPT_LEVEL_BULLETS, 0, OPT_LEVEL_BULLETS},
      {"t?\x1b", 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Both settings are set afresh, or the choice made in one case would be the start of the next.
    settings.kanji_code = 0;
    settings.flags = c.flags_before;
    con.type(c.keys);
    conversion_menu();
    EXPECT_EQ(settings.kanji_code, c.kanji_after) << c.keys;
    EXPECT_EQ(settings.flags, c.flags_after) << c.keys;
    EXPECT_TRUE(con.keys.empty()) << c.keys;
  }
}

}  // namespace
}  // namespace velk
