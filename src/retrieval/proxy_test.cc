// Tests of the proxy choice: the addresses of proxies, the no_proxy names,
// and which variable a request reads.
#include "retrieval/proxy.h"

#include <string>

#include "testing/fakes.h"
#include "testing/scoped_env.h"

namespace velk {
namespace {

TEST(NoProxy, Cases) {
  struct {
    const char* list;
    const char* host;
    bool matches;
  } cases[] = {
      {"*", "anything.example", true},
      {"example.com", "example.com", true},
      {"example.com", "www.example.com", true},
      {"example.com", "notexample.com", false},
      {".example.com", "www.example.com", true},
      {".example.com", "example.com", true},
      {"*.example.com", "a.b.example.com", true},
      {"EXAMPLE.com", "Www.Example.COM", true},
      {"example.com.", "www.example.com", true},
      {"example.com", "www.example.com.", true},
      {"other, example.com", "example.com", true},
      {"other,example.com", "www.example.com", true},
      {"a b\texample.com", "example.com", true},
      {"a,,b", "c", false},
      {"", "example.com", false},
      {"com.example", "example.com", false},
      {"10.0.0.1", "10.0.0.1", true},
      {"10.0.0.1", "10.0.0.10", false},
      {"10.0.0.0/8", "10.200.3.4", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"192.168.1.0/24", "192.168.1.77", true},
      {"10.0.0.0/8", "ten.example", false},
      {"10.0.0.0/", "192.168.1.1", false},
      {"10.0.0.0/33", "10.0.0.1", false},
      {"0.0.0.0/0", "192.168.1.1", true},
      {"*x", "x", false},
      {"localhost", "localhost", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(no_proxy_matches(c.list, c.host), c.matches) << c.list << " / " << c.host;
}

TEST(ProxyParse, Cases) {
  struct {
    const char* text;
    const char* host;  // nullptr: not usable
    uint16_t port;
  } cases[] = {
      {"http://proxy:3128", "proxy", 3128},
      {"http://proxy:3128/", "proxy", 3128},
      {"HTTP://Proxy.Example", "Proxy.Example", 1080},
      {"proxy:8080", "proxy", 8080},
      {"  10.1.2.3:80 ", "10.1.2.3", 80},
      {"http://user:secret@proxy:3128", "proxy", 3128},
      {"https://proxy:443", nullptr, 0},
      {"socks5://proxy:1080", nullptr, 0},
      {"http://:3128", nullptr, 0},
      {"proxy:0", nullptr, 0},
      {"proxy:65536", nullptr, 0},
      {"proxy:80x", nullptr, 0},
      {"proxy:", nullptr, 0},
  };
  for (const auto& c : cases) {
    proxy_route route;
    bool usable = proxy_parse(c.text, route);
    EXPECT_EQ(usable, c.host != nullptr) << c.text;
    if (!c.host) continue;
    EXPECT_STREQ(route.host, c.host) << c.text;
    EXPECT_EQ(route.port, c.port) << c.text;
  }
}

class ProxyForTest : public velk_test {
 protected:
  scoped_env env;
};

TEST_F(ProxyForTest, EachSchemeReadsItsOwnVariableLowerCaseFirst) {
  struct {
    std::vector<std::pair<const char*, const char*>> set;
    bool tls;
    const char* host;
    const char* proxy;  // nullptr: straight to the server
  } cases[] = {
      {{}, false, "h", nullptr},
      {{{"http_proxy", "p:1"}}, false, "h", "p"},
      {{{"HTTP_PROXY", "P:1"}}, false, "h", "P"},
      {{{"http_proxy", "low:1"}, {"HTTP_PROXY", "up:1"}}, false, "h", "low"},
      {{{"http_proxy", "p:1"}}, true, "h", nullptr},
      {{{"https_proxy", "s:1"}}, true, "h", "s"},
      {{{"HTTPS_PROXY", "S:1"}}, true, "h", "S"},
      {{{"https_proxy", "s:1"}}, false, "h", nullptr},
      {{{"http_proxy", "p:1"}, {"no_proxy", ".lan"}}, false, "box.lan", nullptr},
      {{{"http_proxy", "p:1"}, {"NO_PROXY", "box.lan"}}, false, "box.lan", nullptr},
      {{{"http_proxy", "p:1"}, {"no_proxy", "other"}}, false, "box.lan", "p"},
      {{{"https_proxy", "s:1"}, {"no_proxy", "*"}}, true, "h", nullptr},
      {{{"http_proxy", ""}}, false, "h", nullptr},
  };
  for (const auto& c : cases) {
    scoped_env local;
    for (const auto& [name, value] : c.set) local.set(name, value);
    proxy_route route;
    EXPECT_TRUE(proxy_for(c.tls, c.host, route));
    EXPECT_EQ(route.use, c.proxy != nullptr) << c.host;
    if (c.proxy) {
      EXPECT_STREQ(route.host, c.proxy) << c.host;
    }
  }
}

TEST_F(ProxyForTest, AnUnusableSettingIsReported) {
  env.set("https_proxy", "socks5://p:1080");
  proxy_route route;
  EXPECT_FALSE(proxy_for(true, "h", route));
  EXPECT_NE(con.text().find("Proxy setting https_proxy not usable: socks5://p:1080\n"),
            std::string::npos);
}

}  // namespace
}  // namespace velk
