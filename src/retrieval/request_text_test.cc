// Tests of the request texts: the Host line with and without its port, the
// absolute address for a proxy, the CONNECT of a tunnel.
#include "retrieval/request_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velk {
namespace {

TEST(RequestText, HostLineNamesThePortUnlessTheSchemesOwn) {
  struct {
    bool tls;
    uint16_t port;
    const char* host_line;
  } cases[] = {
      {false, 80, "Host: h\r\n"},
      {false, 443, "Host: h:443\r\n"},
      {true, 443, "Host: h\r\n"},
      {true, 80, "Host: h:80\r\n"},
      {false, 8080, "Host: h:8080\r\n"},
      {true, 8443, "Host: h:8443\r\n"},
  };
  for (const auto& c : cases) {
    char text[REQUEST_TEXT_SIZE];
    request_header_text(text, sizeof text, "h", c.port, c.tls);
    EXPECT_EQ(std::string(text), std::string("User-Agent: DORV/1.00\r\n") + c.host_line + "\r\n")
        << c.port << " " << c.tls;
  }
}

TEST(RequestText, LinesForTheServerAndForAProxy) {
  char text[REQUEST_TEXT_SIZE];
  request_line_text(text, sizeof text, "/a?q=1");
  EXPECT_STREQ(text, "GET /a?q=1 HTTP/1.0\r\n");
  absolute_target(text, sizeof text, false, "h", 80, "/a");
  EXPECT_STREQ(text, "http://h/a");
  absolute_target(text, sizeof text, false, "h", 81, "page.html");  // a location as received
  EXPECT_STREQ(text, "http://h:81/page.html");
  connect_request_text(text, sizeof text, "h", 443);
  EXPECT_STREQ(text, "CONNECT h:443 HTTP/1.0\r\nHost: h:443\r\nUser-Agent: DORV/1.00\r\n\r\n");
}

}  // namespace
}  // namespace velk
