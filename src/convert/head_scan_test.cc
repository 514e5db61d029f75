// Tests of the head scan: title, base address, a missing document.
#include "convert/head_scan.h"

#include <cstring>

#include "testing/fakes.h"
// After fakes.h: config.h's temp_dir hides the class of the same name.
#include "shell/config.h"

namespace velk {
namespace {

class HeadScanTest : public velk_test {
 protected:
  link_record scan(const std::string& html) {
    write_file(home("doc.htm"), html);
    link_record r;
    // Old content in the record shows whether the scan clears it: cases with an empty title would
    // otherwise return "stale".
    std::strcpy(r.label, "stale");
    EXPECT_EQ(head_scan(home("doc.htm").c_str(), r), 1);
    return r;
  }
};

TEST_F(HeadScanTest, TitleAndBase) {
  // Text counts only once html or head has opened, so a title before both is lost, while text
  // between head and title joins it as "BeforeT". The end of head stops the scan, which loses the
  // late title. Of 100 letters 80 are kept, the limit given to the title copy.
  struct {
    std::string html;
    std::string title;
    std::string base;
  } cases[] = {
      {"<html><head><title>My Page</title></head>", "My Page", ""},
      {"<HTML><HEAD><TITLE>Up</TITLE><BASE HREF=\"http://h/d/\"></HEAD>", "Up", "http://h/d/"},
      {"<head>Before<title>T</title>", "BeforeT", ""},
      {"<html><title>\n   My\n  Page</title>", "MyPage", ""},
      {"<html><title>a&amp;b</title>", "a&b", ""},
      {"<html><!-- <title>no</title> --><title>yes</title>", "yes", ""},
      {"<html><title>a<!-- <b> -->b</title>", "ab", ""},
      {"<title>no head</title>", "", ""},
      {"<html><head></head><title>late</title>", "", ""},
      {"<html><title>" + std::string(100, 'x') + "</title>", std::string(80, 'x'), ""},
      {"<html><base target=x href=http://h/>", "", "http://h/"},
      // A lead byte without a valid second byte is dropped alone.
      {"<html><title>News\x82\nhttp://t/</title>", "Newshttp://t/", ""},
      {"<html><title>A\x82</title><base href=b\x82>", "A", "b"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    link_record r = scan(c.html);
    EXPECT_EQ(std::string(r.label), c.title) << c.html;
    EXPECT_EQ(std::string(r.url), c.base) << c.html;
  }
}

// The second byte of the first character is 0x5C, a backslash in ASCII, and must survive as part
// of its pair; the leading blank is trimmed but the inner one stays.
TEST_F(HeadScanTest, ShiftJisTitleKeepsItsCharacters) {
  link_record r = scan("<html><title> \x83\x5c\x82\xa0 x</title>");
  EXPECT_EQ(std::string(r.label), "\x83\x5c\x82\xa0 x");
}

TEST_F(HeadScanTest, AMissingDocumentReports) {
  link_record r;
  std::strcpy(r.label, "kept");
  EXPECT_EQ(head_scan(home("none.htm").c_str(), r), 0);
  // The record is cleared only after the file has opened, so a failed scan leaves the caller's
  // label alone.
  EXPECT_STREQ(r.label, "kept");
  EXPECT_NE(con.text().find("File Error: Can't open < " + home("none.htm") + " >"),
            std::string::npos);
}

}  // namespace
}  // namespace velk
