// Tests of mail drafts: the template section, the filled header lines, names and reports.
#include "convert/mail_draft.h"

#include <cstdio>
#include <cstring>

#include "testing/fakes.h"
// After fakes.h: config.h's temp_dir hides the class of the same name.
#include "shell/config.h"

namespace velk {
namespace {

// Runs mail_draft on real files below the test home and compares the draft's bytes and the console
// text. Each test writes rc/config.rc first, unless its absence is the point, then reads the
// numbered draft back. SetUp gives messages 88 and 89 different texts, so the console shows
// whether a header line was filled in.
class MailDraftTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    set_message(88, "draft to %s");
    set_message(89, "bare draft to %s");
  }
  std::string draft(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "tmp/draft.%03d", n);
    return home(name);
  }
};

// Only five letters after the '*' are compared: "*drafts" opens the section and "*draf" does not.
// The next '*' line ends it, so the Subject: under "*other" and the later "*draft" add nothing.
// Without a section the draft is just the closing empty line, and the call still returns 1.
TEST_F(MailDraftTest, TemplateSections) {
  struct {
    std::string config;
    std::string draft;
    bool filled;
  } cases[] = {
      {"*draft\nFrom: me\nTo:\nSubject:\nX-Mailer: test\n",
       "From: me\r\nTo: a@h\r\nSubject: Title\r\nX-Mailer: test\r\n\r\n",
       true},
      {"*Draft\r\nto: someone\r\nSUBJECT: old\r\n", "To: a@h\r\nSubject: Title\r\n\r\n", true},
      {"*drafts\nTo:\n*other\nSubject:\n*draft\nFrom: x\n", "To: a@h\r\n\r\n", true},
      {"viewer=v\n*mail\nTo:\n*draft\n; note\n# note\n\nBody\nTo:",
       "Body\r\nTo: a@h\r\n\r\n",
       true},
      {"*draft\nFrom: me\nBody", "From: me\r\nBody\r\n\r\n", false},
      {"*draft\n" + std::string(1500, 'x') + "\nTo:\n",
       std::string(1500, 'x') + "\r\nTo: a@h\r\n\r\n",
       true},
      {"viewer=v\n", "\r\n", false},
      {"*draf\nTo:\n", "\r\n", false},
      {"", "\r\n", false},
  };
  for (const auto& c : cases) {
    write_file(home("rc/config.rc"), c.config);
    // A draft left by the previous case would push this one to draft.001, and the check would read
    // the old text.
    std::remove(draft(0).c_str());
    con.clear();
    EXPECT_EQ(mail_draft("a@h", "Title"), 1) << c.config;
    EXPECT_EQ(read_file(draft(0)), c.draft) << c.config;
    EXPECT_EQ(con.text(), std::string(c.filled ? "draft to a@h\n" : "bare draft to a@h\n"))
        << c.config;
  }
}

// The part after '?' is not split off, and an empty subject still leaves the blank after its
// label.
TEST_F(MailDraftTest, TheWholeAddressAndAnEmptySubject) {
  write_file(home("rc/config.rc"), "*draft\nTo:\nSubject:\n");
  EXPECT_EQ(mail_draft("me@h?subject=hello&cc=x", ""), 1);
  EXPECT_EQ(read_file(draft(0)), "To: me@h?subject=hello&cc=x\r\nSubject: \r\n\r\n");
}

TEST_F(MailDraftTest, DraftsAreNumbered) {
  write_file(home("rc/config.rc"), "*draft\nTo:\n");
  EXPECT_EQ(mail_draft("one@h", ""), 1);
  EXPECT_EQ(mail_draft("two@h", ""), 1);
  EXPECT_EQ(read_file(draft(0)), "To: one@h\r\n\r\n");
  EXPECT_EQ(read_file(draft(1)), "To: two@h\r\n\r\n");
}

TEST_F(MailDraftTest, AllNamesTakenRefusesTheDraft) {
  write_file(home("rc/config.rc"), "*draft\nTo:\n");
  // Numbers 0 to 999 use up the names; the last file must keep its old text.
  for (int n = 0; n < 1000; ++n) write_file(draft(n), "old");
  con.clear();
  EXPECT_EQ(mail_draft("a@h", ""), 0);
  EXPECT_EQ(con.text(), "\nFile Error: Can't create < " + draft(999) + " >\n\n");
  EXPECT_EQ(read_file(draft(999)), "old");
}

TEST_F(MailDraftTest, MissingConfigOrTemporaryDirectory) {
  con.clear();
  EXPECT_EQ(mail_draft("a@h", ""), 0);
  EXPECT_EQ(con.text(), "\nFile Error: Can't open < " + home("rc/config.rc") + " >\n\n");
  EXPECT_FALSE(path_exists(draft(0)));

  write_file(home("rc/config.rc"), "*draft\nTo:\n");
  // With the config readable, the free name .000 is found but cannot be opened, so the report
  // names .000, not .999.
  std::strcpy(temp_dir, home("gone/").c_str());
  con.clear();
  EXPECT_EQ(mail_draft("a@h", ""), 0);
  EXPECT_EQ(con.text(), "\nFile Error: Can't create < " + home("gone/draft.000") + " >\n\n");
}

}  // namespace
}  // namespace velk
