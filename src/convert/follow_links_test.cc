// Tests of following the links of the marked documents.
#include "convert/follow_links.h"

#include <cstring>
#include <vector>

#include "index/index_test_support.h"
#include "retrieval/doc_file_name.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "testing/fakes.h"
// After fakes.h: config.h's temp_dir hides the class of the same name.
#include "shell/config.h"

namespace velk {
namespace {

// Each test stores documents, writes an index over them, types the answers ahead and then runs
// follow_links on a marks array with one byte per index entry.
class FollowLinksTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    set_message(56, "; list");
    set_message(66, "added %d");
    set_message(80, "not html: %d");
  }
  // Stores one document and returns its entry.
  index_entry stored(const std::string& title, int doc_type, const std::string& url,
                     const std::string& body) {
    index_entry e = test_entry(title, doc_type);
    std::strcpy(e.url, url.c_str());
    char full[PATH_SIZE];
    EXPECT_TRUE(doc_file_name(full, e.file_name, current_data_dir, doc_type, ""));
    // The body has to lie where follow_links looks for it: current_data_dir joined with the
    // entry's file name.
    write_file(full, body);
    return e;
  }
  // Looks for the first two numbers of both temporary names; an empty result shows that the
  // document copy and the link list were discarded.
  std::vector<std::string> temp_files() {
    std::vector<std::string> out;
    for (const char* name : {"temp.000", "temp.001", "ref.000", "ref.001"})
      if (path_exists(home(std::string("tmp/") + name))) out.push_back(name);
    return out;
  }
};

TEST_F(FollowLinksTest, MarkedHtmlDocumentsOnly) {
  std::vector<index_entry> entries;
  entries.push_back(stored("text", DOC_PLAIN, "http://h/t.txt", "<a href=t.html>t</a>"));
  entries.push_back(
      stored("page", DOC_HTML, "http://h/d/p.html", "<html><title>P</title><a href=q.html>Q</a>"));
  entries.push_back(
      stored("based",
             DOC_HTML,
             "http://h/e/b.html",
             "<html><head><base href=\"http://base:81/z/\"></head><a href=r.html>R</a>"));
  entries.push_back(stored("unmarked", DOC_HTML, "http://h/u.html", "<a href=u2.html>U</a>"));
  write_index(data("index.tbl"), entries);
  std::vector<char> marks(4, 0);
  marks[0] = marks[1] = marks[2] = '*';
  // One answer for each marked document that has links; the plain text entry is turned away before
  // any choice, and the empty key queue at the end shows that both answers were used.
  con.type("1\r1\r");
  EXPECT_EQ(follow_links(marks.data()), 2);
  // The message counts from 1, so index 0 is reported as 1.
  EXPECT_NE(con.text().find("not html: 1\n"), std::string::npos);
  EXPECT_EQ(read_file(home("retr_lst")),
            "; list\r\n\r\n;page\r\n;Q\r\nhttp://h/d/q.html\r\n\r\n"
            ";based\r\n;R\r\nhttp://base:81/z/r.html\r\n\r\n");
  EXPECT_EQ(temp_files(), std::vector<std::string>{});
  EXPECT_TRUE(con.keys.empty());
}

// No keys are typed, since a document without links must end without asking for a choice.
TEST_F(FollowLinksTest, ADocumentWithoutLinksSaysSo) {
  set_message(87, "no links");
  write_index(data("index.tbl"),
              {stored("page", DOC_HTML, "http://h/p.html", "<html><title>P</title>text")});
  std::vector<char> marks(1, '*');
  EXPECT_EQ(follow_links(marks.data()), 0);
  EXPECT_NE(con.text().find("no links\n\n"), std::string::npos);
  EXPECT_EQ(temp_files(), std::vector<std::string>{});
}

TEST_F(FollowLinksTest, AMissingDocumentIsPassedOver) {
  index_entry gone = stored("gone", DOC_HTML, "http://h/g.html", "");
  // Only the file goes; the entry stays in the index, so the copy fails for it and the loop must
  // still reach the second document.
  std::remove((std::string(current_data_dir) + gone.file_name).c_str());
  write_index(data("index.tbl"),
              {gone, stored("page", DOC_HTML, "http://h/p.html", "<a href=q.html>Q</a>")});
  std::vector<char> marks(2, '*');
  con.type("1\r");
  EXPECT_EQ(follow_links(marks.data()), 1);
  EXPECT_EQ(temp_files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velk
