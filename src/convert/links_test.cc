// Tests of the link record layout and the head scan.
#include "convert/links.h"

#include <cstring>

#include "testing/fakes.h"
// After fakes.h: config.h's temp_dir hides the class of the same name.
#include "shell/config.h"

namespace velk {
namespace {

TEST(LinkRecordCoding, FieldsAtTheirOffsets) {
  link_record r;
  r.kind = LINK_MAP;
  std::strcpy(r.label, "Map");
  std::strcpy(r.url, "http://h/x");
  uint8_t raw[LINK_RECORD_SIZE];
  std::memset(raw, 0xAA, sizeof raw);
  encode_link_record(r, raw);
  std::string b(reinterpret_cast<char*>(raw), sizeof raw);
  EXPECT_EQ(b.substr(0, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(b.substr(2, 4), std::string("Map\0", 4));
  EXPECT_EQ(b.substr(6, 77), std::string(77, '\0'));
  EXPECT_EQ(b.substr(83, 11), std::string("http://h/x\0", 11));
  EXPECT_EQ(b.substr(94), std::string(212 - 94, '\0'));

  raw[2 + 80] = 'x';  // a label without its terminator
  link_record back;
  decode_link_record(raw, back);
  EXPECT_EQ(back.kind, LINK_MAP);
  EXPECT_STREQ(back.label, "Map");
  EXPECT_STREQ(back.url, "http://h/x");
}

class HeadScanTest : public velk_test {
 protected:
  link_record scan(const std::string& html) {
    write_file(home("doc.htm"), html);
    link_record r;
    std::strcpy(r.label, "stale");
    EXPECT_EQ(head_scan(home("doc.htm").c_str(), r), 1);
    return r;
  }
};

TEST_F(HeadScanTest, TitleAndBase) {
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
      {"<title>no head</title>", "", ""},
      {"<html><head></head><title>late</title>", "", ""},
      {"<html><title>" + std::string(100, 'x') + "</title>", std::string(80, 'x'), ""},
      {"<html><base target=x href=http://h/>", "", "http://h/"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    link_record r = scan(c.html);
    EXPECT_EQ(std::string(r.label), c.title) << c.html;
    EXPECT_EQ(std::string(r.url), c.base) << c.html;
  }
}

TEST_F(HeadScanTest, ShiftJisTitleKeepsItsCharacters) {
  link_record r = scan("<html><title> \x83\x5c\x82\xa0 x</title>");
  EXPECT_EQ(std::string(r.label), "\x83\x5c\x82\xa0 x");
}

TEST_F(HeadScanTest, AMissingDocumentReports) {
  link_record r;
  std::strcpy(r.label, "kept");
  EXPECT_EQ(head_scan(home("none.htm").c_str(), r), 0);
  EXPECT_STREQ(r.label, "kept");
  EXPECT_NE(con.text().find("File Error: Can't open < " + home("none.htm") + " >"),
            std::string::npos);
}

}  // namespace
}  // namespace velk
