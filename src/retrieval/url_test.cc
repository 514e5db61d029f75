// Tests of URL splitting.
#include "retrieval/url.h"

#include <string>

#include "testing/fakes.h"
#include "shell/config.h"
#include "shell/file_util.h"

namespace velk {
namespace {

// Checks url_split against a table of addresses and then against a path that is too long. The
// outputs start with junk text and port 1, so one that the function left unwritten would fail its
// comparison.
TEST(UrlSplit, Cases) {
  // A colon without digits gives port 0, the number ends at the first other character, so 8x is 8,
  // and 65536 wraps to 0 in 16 bits.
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
  // The leading slash counts towards the 128 characters, so 127 of the 200 letters remain.
  EXPECT_EQ(std::string(path), "/" + std::string(127, 'p'));
}

}  // namespace
}  // namespace velk
