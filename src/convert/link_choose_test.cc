// Tests of the link choice: resolving, queueing once, mail drafts, a full disk.
#include "convert/link_choose.h"

#include <cstring>
#include <vector>

#include "convert/link_test_support.h"
#include "shell/keys.h"
#include "testing/fakes.h"
// After fakes.h: config.h's temp_dir hides the class of the same name.
#include "shell/config.h"

namespace velk {
namespace {

// Runs the whole link choice with scripted keys and checks the files and console text it leaves. A
// test writes link records with links(), calls choose() with the keys a user would type, then
// reads the retrieval list, the drafts or the screen. SetUp supplies short message texts and the
// draft template that the expected strings are built on.
class LinkChooseTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    set_message(55, "listed: %s");
    set_message(56, "; list");
    set_message(66, "added %d");
    set_message(87, "no links");
    set_message(88, "draft for %s");
    write_file(home("rc/config.rc"), "*draft\nTo:\nSubject:\n");
  }
  void links(const std::vector<link_row>& rows) {
    std::string bytes;
    for (const auto& r : rows) bytes += encoded(r.kind, r.label, r.url);
    write_file(home("ref.000"), bytes);
  }
  // Console text and keys are cleared first, so a test can call this repeatedly and search the
  // output of the last call. Keys left over mean that the picker ended earlier than the script
  // expected.
  int choose(const std::string& keys, const char* base = "http://h/d/x.html",
             const char* title = "Doc") {
    con.clear();
    con.keys.clear();
    con.type(keys);
    int r = link_choose(home("ref.000").c_str(), base, title);
    EXPECT_TRUE(con.keys.empty()) << keys;
    return r;
  }
};

TEST_F(LinkChooseTest, PickedLinksAreResolvedAndQueued) {
  links({{LINK_HREF, "Y", "y.html#part"},
         {LINK_HREF, "Up", "../z.html"},
         {LINK_HREF, "Abs", "HTTP://Other/a.html#x"},
         {LINK_IMG, "Pic", "/i/./p.gif"}});
  EXPECT_EQ(choose("*\r"), 4);
  EXPECT_EQ(read_file(home("retr_lst")),
            "; list\r\n\r\n"
            ";Doc\r\n;Y\r\nhttp://h/d/y.html\r\n\r\n"
            ";Doc\r\n;Up\r\nhttp://h/z.html\r\n\r\n"
            ";Doc\r\n;Abs\r\nHTTP://Other/a.html\r\n\r\n"
            ";Doc\r\n;Pic\r\nhttp://h/i/p.gif\r\n\r\n");
  EXPECT_NE(con.text().find("\nadded 4\n"), std::string::npos);
}

TEST_F(LinkChooseTest, OnlyMarkedLinksAndNoTitleLineForAnEmptyTitle) {
  links({{LINK_HREF, "A", "a"}, {LINK_HREF, "B", "b"}, {LINK_HREF, "C", "c"}});
  // A list that already exists keeps its content and gets no heading line.
  write_file(home("retr_lst"), "; mine\r\n");
  EXPECT_EQ(choose("2\r", "http://h/", ""), 1);
  EXPECT_EQ(read_file(home("retr_lst")), "; mine\r\n;B\r\nhttp://h/b\r\n\r\n");
}

TEST_F(LinkChooseTest, AnAddressAlreadyListedIsNotQueuedAgain) {
  links({{LINK_HREF, "Y", "y.html#one"}});
  EXPECT_EQ(choose("1\r"), 1);
  std::string list = read_file(home("retr_lst"));
  EXPECT_EQ(choose("1\r"), 0);
  EXPECT_EQ(read_file(home("retr_lst")), list);
  EXPECT_NE(con.text().find("listed: http://h/d/y.html\n"), std::string::npos);
  EXPECT_EQ(con.text().find("added"), std::string::npos);

  // The listed address differs in case and fragment and still counts as the same; the message
  // shows it as it stands in the list.
  write_file(home("retr_lst"), "HTTP://H/D/Y.HTML#other\r\n");
  EXPECT_EQ(choose("1\r"), 0);
  EXPECT_NE(con.text().find("listed: HTTP://H/D/Y.HTML#other\n"), std::string::npos);
}

TEST_F(LinkChooseTest, UnresolvableAddressesAreSkippedSilently) {
  // The base lies in the root directory, so ../y would climb above it and cannot be resolved. C
  // shows that the loop goes on after such links.
  links({{LINK_HREF, "A", "../y"}, {LINK_HREF, "B", "../../y"}, {LINK_HREF, "C", "ok"}});
  EXPECT_EQ(choose("*\r", "http://h/x.html"), 1);
  EXPECT_EQ(read_file(home("retr_lst")), "; list\r\n\r\n;Doc\r\n;C\r\nhttp://h/ok\r\n\r\n");
}

TEST_F(LinkChooseTest, AMailLinkWritesADraftAndQueuesNothing) {
  links({{LINK_MAIL, "Mail", "mailto:me@h?subject=x"}});
  EXPECT_EQ(choose("1\r"), 0);
  EXPECT_EQ(read_file(home("tmp/draft.000")), "To: me@h?subject=x\r\nSubject: Doc\r\n\r\n");
  // The list is prepared before the links are looked at, so its heading appears even though
  // nothing was queued.
  EXPECT_EQ(read_file(home("retr_lst")), "; list\r\n\r\n");
  EXPECT_NE(con.text().find("draft for me@h?subject=x\n"), std::string::npos);
  EXPECT_EQ(con.text().find("added"), std::string::npos);

  links({{LINK_MAIL, "Mail", "mailto:a@b"}, {LINK_HREF, "Y", "y"}});
  EXPECT_EQ(choose("*\r"), 1);
  // The second draft takes the next free number and leaves draft.000 alone.
  EXPECT_TRUE(path_exists(home("tmp/draft.001")));
  EXPECT_NE(con.text().find("added 1\n"), std::string::npos);
}

TEST_F(LinkChooseTest, NoLinksAndCancel) {
  write_file(home("ref.000"), "");
  EXPECT_EQ(choose(""), 0);
  EXPECT_EQ(con.text(), "no links\n\n");
  links({{LINK_HREF, "A", "a"}});
  // The slash marks link 1 and stays in the picker; Esc then discards the mark, and no list file
  // is created.
  EXPECT_EQ(choose("1/\x1b"), 0);
  EXPECT_FALSE(path_exists(home("retr_lst")));
}

TEST_F(LinkChooseTest, AFullDiskStopsTheQueueing) {
  links({{LINK_HREF, "A", "a"}, {LINK_HREF, "B", "b"}});
  write_file(home("retr_lst"), "; mine\r\n");
  // Too little for the space check made before the first link, so the loop ends there and the list
  // keeps its old bytes.
  dsk.free_bytes = 100;
  EXPECT_EQ(choose("*\r"), 0);
  EXPECT_EQ(read_file(home("retr_lst")), "; mine\r\n");
}

}  // namespace
}  // namespace velk
