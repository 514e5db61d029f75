// Tests of URL splitting, document file names and the progress bar.
#include "retrieval/url.h"

#include <string>

#include "testing/fakes.h"
#include "shell/config.h"
#include "shell/file_util.h"

namespace velk {
namespace {

TEST(UrlSplit, Cases) {
  struct {
    const char* url;
    const char* host;
    uint16_t port;
    const char* path;
  } cases[] = {
      {"http://h", "h", 80, "/"},
      {"http://h:81", "h", 81, "/"},
      {"http://h:81/a/b.html#sec", "h", 81, "/a/b.html"},
      {"http://h/a?q=1", "h", 80, "/a?q=1"},
      {"http:///x", "", 80, "/x"},
      {"http://:81/x", "", 81, "/x"},
      {"http://h:/x", "h", 0, "/x"},
      {"http://h:8x/y", "h", 8, "/y"},
      {"http://h:65536/", "h", 0, "/"},
      {"HTTP://Www.Example.COM/Page", "Www.Example.COM", 80, "/Page"},
      {"http://h/#top", "h", 80, "/"},
      {"http://h/a b\r\n", "h", 80, "/a b"},
  };
  for (const auto& c : cases) {
    char host[URL_SIZE] = "junk";
    char path[URL_SIZE] = "junk";
    uint16_t port = 1;
    url_split(c.url, host, port, path);
    EXPECT_STREQ(host, c.host) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
    EXPECT_STREQ(path, c.path) << c.url;
  }
}

TEST(UrlSplit, PathIsCutAt128Characters) {
  std::string url = "http://h/" + std::string(200, 'p');
  char host[256];
  char path[URL_SIZE];
  uint16_t port;
  url_split(url.c_str(), host, port, path);
  EXPECT_EQ(std::string(path), "/" + std::string(127, 'p'));
}

class DocFileNameTest : public velk_test {
 protected:
  std::string name_for(int type, const char* url_path = "/") {
    char full[PATH_SIZE];
    char name[14];
    EXPECT_TRUE(doc_file_name(full, name, current_data_dir, type, url_path));
    EXPECT_EQ(std::string(full), data(name));
    return name;
  }
};

TEST_F(DocFileNameTest, LowestFreeNumberPerPrefixAndExtension) {
  EXPECT_EQ(name_for(DOC_GIF), "img0000.gif");
  EXPECT_EQ(name_for(DOC_JPEG), "img0000.jpg");
  write_file(data("text0000.htm"), "");
  write_file(data("text0002.htm"), "");
  EXPECT_EQ(name_for(DOC_HTML), "text0001.htm");
  EXPECT_EQ(name_for(DOC_PLAIN), "text0000.txt");
}

TEST_F(DocFileNameTest, AllNumbersTaken) {
  for (int n = 0; n < 10000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "img%04d.gif", n);
    write_file(data(name), "");
  }
  char full[PATH_SIZE];
  char name[14] = "unchanged";
  EXPECT_FALSE(doc_file_name(full, name, current_data_dir, DOC_GIF, "/"));
  EXPECT_STREQ(name, "unchanged");
}

TEST_F(DocFileNameTest, OtherTypesTakeTheExtensionFromTheAddress) {
  EXPECT_EQ(name_for(9, "/dir.x/archive.lzh"), "data0000.lzh");
  EXPECT_EQ(name_for(9, "/a/b.jpeg"), "data0000.jpe");
  EXPECT_EQ(name_for(9, "/a/readme"), "data0000");
  EXPECT_EQ(name_for(9, "/cgi/x.c?f=../../e"), "data0000");  // last segment "e"
  EXPECT_EQ(name_for(9, "/a/x.z?y"), "data0000.z");
}

class ProgressTest : public velk_test {};

TEST_F(ProgressTest, TwoThenEightDotsThenErased) {
  progress_dots(1000, 0);
  progress_dots(250, 1);
  EXPECT_EQ(con.screen, "..");
  progress_dots(1000, 1);
  EXPECT_EQ(con.screen, "..........");
  con.clear();
  progress_dots(0, 0);
  std::string erase;
  for (int i = 0; i < 10; ++i) erase += "\b \b";
  EXPECT_EQ(con.screen, erase);
}

TEST_F(ProgressTest, MoreThanTenWhenPastTheTotalAndNoWrapForLargeDocuments) {
  progress_dots(100, 0);
  progress_dots(150, 1);
  EXPECT_EQ(con.screen, std::string(15, '.'));
  progress_dots(0, 0);
  con.clear();
  progress_dots(1000000000u, 0);
  progress_dots(900000000u, 1);
  EXPECT_EQ(con.screen, std::string(9, '.'));
  progress_dots(0, 0);
}

TEST_F(ProgressTest, AdvancingWithoutATotalDrawsNothing) {
  progress_dots(0, 0);
  progress_dots(10, 1);
  EXPECT_EQ(con.screen, "");
}

}  // namespace
}  // namespace velk
