// Pages that try to write lines of their own into the user's files: a lead
// byte before a line feed in a link label or a title. Each goes through the
// document menu as a user would: view, follow links, bookmark, queue again.
#include <dirent.h>

#include <sstream>

#include "index/document_menu.h"
#include "index/index_browser.h"
#include "index/index_test_support.h"
#include "retrieval/doc_file_name.h"
#include "retrieval/url.h"
#include "shell/file_util.h"

namespace velk {
namespace {

class HostileDocumentTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    sys().process = &viewer;
    std::strcpy(settings.viewer_cmd, "view");
    set_message(56, "; list");
    current_page = 0;
    browse_last_page = true;
    write_file(home("rc/config.rc"), "*draft\r\nTo:\r\nSubject:\r\n*end\r\n");
  }
  // One stored HTML document at http://h/d/page.html.
  void store(const std::string& html) {
    index_entry e = test_entry("page", DOC_HTML);
    std::strcpy(e.url, "http://h/d/page.html");
    char full[PATH_SIZE];
    ASSERT_TRUE(doc_file_name(full, e.file_name, current_data_dir, DOC_HTML, ""));
    write_file(full, html);
    write_index(data("index.tbl"), {e});
  }
  void run(const std::string& keys) {
    con.clear();
    con.type(keys);
    document_index();
    EXPECT_TRUE(con.keys.empty());
  }
  // The lines of a CR LF text file.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
    }
    return out;
  }
  copying_process viewer;
};

TEST_F(HostileDocumentTest, ALinkLabelStaysOnItsCommentLine) {
  store("<a href=\"next.html\">Next page\x82\nhttp://label.evil.test/x.html</a>");
  // Browser: mark 1; menu: r; picker: link 1; retrieve menu, menu, browser: Esc.
  run("1\rr1\r\x1b\x1b\x1b");
  EXPECT_EQ(lines(read_file(home("retr_lst"))),
            (std::vector<std::string>{"; list",
                                      "",
                                      ";page",
                                      ";Next pagehttp://label.evil.test/x.html",
                                      "http://h/d/next.html",
                                      ""}));
}

TEST_F(HostileDocumentTest, ATitleStaysOnItsLineInTheBookmarksAndTheList) {
  store("<html><head><title>News\x82\nhttp://title.evil.test/</title></head></html>");
  // Browser: mark 1; menu: view, bookmark, queue again; retrieve menu: Esc;
  // menu, browser: Esc.
  run("1\r\rbl\x1b\x1b\x1b");
  EXPECT_EQ(read_index(data("index.tbl"))[0].title, std::string("Newshttp://title.evil.test/"));
  EXPECT_EQ(lines(read_file(home("rc/bookmark.rc"))),
            (std::vector<std::string>{"*Bookmark Newshttp://title.evil.test/",
                                      "http://h/d/page.html",
                                      ""}));
  std::string db = read_file(home("rc/bookmark.db"));
  ASSERT_EQ(db.size(), 81u);
  EXPECT_EQ(std::string(db.c_str()), "Newshttp://title.evil.test/");
  EXPECT_EQ(lines(read_file(home("retr_lst"))),
            (std::vector<std::string>{"; list",
                                      "",
                                      ";Newshttp://title.evil.test/",
                                      "http://h/d/page.html",
                                      ""}));
}

TEST_F(HostileDocumentTest, ATitleAddsNoHeaderToAMailDraft) {
  store(
      "<html><head><title>Hello\x82\nBcc: someone@evil.test</title></head>"
      "<body><a href=\"mailto:me@h.test\">mail</a></body></html>");
  // Browser: mark 1; menu: view, then follow links; picker: link 1; menu,
  // browser: Esc.
  run("1\r\rr1\r\x1b\x1b");
  EXPECT_EQ(
      lines(read_file(home("tmp/draft.000"))),
      (std::vector<std::string>{"To: me@h.test", "Subject: HelloBcc: someone@evil.test", ""}));
}

// Other control bytes of a document never reach the files either.
TEST_F(HostileDocumentTest, ControlBytesAreDropped) {
  store(
      "<html><head><title>A\x01"
      "B\x7f"
      "C\x1d"
      "D\x82</title></head>"
      "<body><a href=\"x.html\x0b"
      "Bcc\">L\x02M\x82\x02N</a></body></html>");
  run("1\r\rr1\r\x1b\x1b\x1b");
  EXPECT_EQ(read_index(data("index.tbl"))[0].title, std::string("ABCD"));
  EXPECT_EQ(lines(read_file(home("retr_lst"))),
            (std::vector<std::string>{"; list", "", ";ABCD", ";LMN", "http://h/d/x.htmlBcc", ""}));
}

}  // namespace
}  // namespace velk
