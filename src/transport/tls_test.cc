// TLS over the linked adapter, against TLS servers on loopback whose
// certificates a test authority issued: what is stored, what is refused and
// why, redirections between the schemes, and proxies.
#include <cstdlib>
#include <string>

#include "index/index_file.h"
#include "retrieval/http_get.h"
#include "shell/config.h"
#include "testing/fakes.h"
#include "testing/loopback_server.h"
#include "testing/scoped_env.h"
#include "testing/tls_fixtures.h"

namespace velk {
namespace {

// Runs whole retrievals: a list of addresses is written to a file, retrieve_list works through it,
// and the tests then compare the console text, the index, the stored files and what the loopback
// servers recorded. Server certificates come from one test authority, which has to be in OpenSSL's
// environment variables before the first handshake of the process. Where a line is meant to fail,
// a good line often follows it, to show that the failure stays with its own line.
const std::string HEAD = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

// Requests are compared as whole strings, so the order of the header lines counts as well as their
// content.
std::string request(const std::string& target, const std::string& host) {
  return "GET " + target + " HTTP/1.0\r\nUser-Agent: DORV/1.00\r\nHost: " + host + "\r\n\r\n";
}

// The one authority this program trusts, through OpenSSL's own variables.
const test_authority& trusted() {
  // Made on first use and kept until the process ends, so all tests share one key and one file.
  static test_authority* authority = [] {
    auto* made = new test_authority("velk test authority");
    // Static, so that the certificate file is still there when the TLS context is built, which
    // happens at the first tls_open and not here.
    static temp_directory dir;
    write_file(dir / "ca.pem", made->pem());
    setenv("SSL_CERT_FILE", (dir / "ca.pem").c_str(), 1);
    setenv("SSL_CERT_DIR", dir.path().c_str(), 1);  // and nothing of the system's
    return made;
  }();
  return *authority;
}

class TlsTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    // Has to come before any handshake: the TLS context is built once per process and takes its
    // trust store from the environment at that moment.
    trusted();
    settings.size_limit_kb = 0;
    // Clears the one bit and leaves the other options as they were.
    settings.flags &= uint16_t(~OPT_PROGRESS);
  }
  // The tests expect the number of lines fetched: a list with one good and one refused line gives
  // 1.
  int run(const std::string& list) {
    write_file(home("retr_lst"), list);
    return retrieve_list(home("retr_lst").c_str());
  }
  std::string url_of(int k) {
    index_entry e;
    EXPECT_TRUE(index_read_entry(e, k));
    return e.url;
  }
  // Looks for a part, since a run prints other text around the line of interest.
  bool shown(const std::string& text) { return con.text().find(text) != std::string::npos; }
  scoped_env env;  // no proxy unless a test sets one
};

TEST_F(TlsTest, AVerifiedServerIsFetched) {
  tls_loopback_server server(trusted().issue("localhost"), {{{{HEAD + "<p>secret</p>"}}}});
  std::string port = std::to_string(server.port());
  EXPECT_EQ(run("https://localhost:" + port + "/a.html\n"), 1);
  EXPECT_EQ(server.requests(), std::vector<std::string>{request("/a.html", "localhost:" + port)});
  // The server name goes out without the port, which appears in the Host line and the stored
  // address.
  EXPECT_EQ(server.server_names(), std::vector<std::string>{"localhost"});
  EXPECT_EQ(read_file(data("text0000.htm")), "<p>secret</p>");
  EXPECT_EQ(url_of(0), "https://localhost:" + port + "/a.html");
}

TEST_F(TlsTest, AnAddressIsCheckedAgainstTheAddressInTheCertificate) {
  tls_loopback_server right(trusted().issue("127.0.0.1"), {{{{HEAD + "by address"}}}});
  // Reached by the same address and issued by the same authority, so the name in the certificate
  // is all that can be refused.
  tls_loopback_server wrong(trusted().issue("localhost"), {{{{HEAD + "by name"}}}});
  std::string right_port = std::to_string(right.port());
  std::string wrong_port = std::to_string(wrong.port());
  EXPECT_EQ(run("https://127.0.0.1:" + right_port + "/\nhttps://127.0.0.1:" + wrong_port + "/\n"),
            1);
  EXPECT_EQ(right.server_names(), std::vector<std::string>{""});  // no SNI for an address
  EXPECT_EQ(right.requests(), std::vector<std::string>{request("/", "127.0.0.1:" + right_port)});
  EXPECT_TRUE(shown("TLS handshake with 127.0.0.1:" + wrong_port +
                    " failed: wrong name: the certificate is not for 127.0.0.1\n"));
  EXPECT_EQ(read_file(data("text0000.htm")), "by address");
}

TEST_F(TlsTest, AReplyInSmallRecordsIsReadWhole) {
  std::string body;
  // The multiplier 13 is odd, so 256 steps run through all byte values, zero, CR and LF among
  // them. A body treated as text anywhere on the way would not come out equal.
  for (int i = 0; i < 5000; ++i) body.push_back(char(i * 13));
  // This header line alone has 3008 characters and so spans more than 400 of the 7-byte segments.
  std::string reply = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(3000, 'v') +
                      "\r\nContent-Type: image/gif\r\nContent-Length: 5000\r\n\r\n" + body;
  tls_loopback_server server(trusted().issue("localhost"), {in_segments(reply, 7)});
  EXPECT_EQ(run("https://localhost:" + std::to_string(server.port()) + "/i.gif\n"), 1);
  EXPECT_EQ(read_file(data("img0000.gif")), body);
}

TEST_F(TlsTest, RefusedCertificatesFailTheirLineWithTheReason) {
  // Issues for the right name, so that the issuer is the one thing wrong with its certificate.
  test_authority stranger("some other authority");
  struct {
    // The two numbers given to issue bound the validity in seconds from now: -2 * 86400 to -86400
    // ended a day ago, and 86400 to 2 * 86400 begins in a day.
    test_certificate certificate;
    tls_server_options options;
    // Matched as the beginning of the printed reason; "unknown issuer" is followed there by a
    // longer explanation.
    std::string reason;
  } cases[] = {
      {trusted().issue("other.example"), {}, "wrong name: the certificate is not for localhost"},
      {trusted().issue("localhost", -2 * 86400, -86400), {}, "certificate has expired"},
      {trusted().issue("localhost", 86400, 2 * 86400), {}, "certificate is not valid yet"},
      {stranger.issue("localhost"), {}, "unknown issuer"},
      {trusted().issue("localhost"), {false, true}, "the server offers no TLS version from 1.2 on"},
  };
  for (const auto& c : cases) {
    // Without this a reason printed by an earlier case could satisfy the check.
    con.clear();
    tls_loopback_server bad(c.certificate, {{{{HEAD + "bad"}}}}, c.options);
    // Stands second in the list, to show that the run goes on after the refusal.
    tls_loopback_server good(trusted().issue("localhost"), {{{{HEAD + "good"}}}});
    std::string bad_port = std::to_string(bad.port());
    EXPECT_EQ(run("https://localhost:" + bad_port +
                  "/\nhttps://localhost:" + std::to_string(good.port()) + "/\n"),
              1)
        << c.reason;
    EXPECT_TRUE(shown("\nTLS handshake with localhost:" + bad_port + " failed: " + c.reason))
        << con.text();
    // The handshake failed, so no request may have been sent to this server.
    EXPECT_TRUE(bad.requests().empty()) << c.reason;
    EXPECT_EQ(index_count(), 1) << c.reason;
    // The refused line used up no number: the good document is still the first one.
    EXPECT_EQ(read_file(data("text0000.htm")), "good") << c.reason;
    EXPECT_FALSE(path_exists(data("text0001.htm"))) << c.reason;
    // The next case expects to begin with an empty index and number 0 again.
    remove(data("text0000.htm").c_str());
    remove(data("index.tbl").c_str());
  }
}

TEST_F(TlsTest, AServerWithoutTlsFailsTheLine) {
  loopback_server plain({{{{"HTTP/1.0 400 Bad Request\r\n\r\nthis is plain text"}}, false}});
  std::string port = std::to_string(plain.port());
  EXPECT_EQ(run("https://localhost:" + port + "/\n"), 0);
  // The server's plain text arrives where a TLS record is expected, and protocol_reason puts
  // OpenSSL's error into these words.
  EXPECT_TRUE(shown("TLS handshake with localhost:" + port +
                    " failed: the server does not answer in TLS\n"))
      << con.text();
  EXPECT_EQ(index_count(), 0);
}

TEST_F(TlsTest, RedirectionsBetweenTheSchemes) {
  set_message(57, "moved to %s");
  // The servers are made in the reverse of the order they are visited, because each redirection
  // must contain the port of the next server. The path is start, secure /start, secure /moved,
  // then back.
  loopback_server back({{{{HEAD + "back in plain text"}}}});
  std::string back_port = std::to_string(back.port());
  tls_loopback_server secure(
      trusted().issue("localhost"),
      {{{{"HTTP/1.0 302 Found\r\nLocation: /moved\r\n\r\n"}}},
       {{{"HTTP/1.0 301 Moved\r\nLocation: http://127.0.0.1:" + back_port + "/back\r\n\r\n"}}}});
  std::string secure_port = std::to_string(secure.port());
  loopback_server start({{{{"HTTP/1.0 302 Found\r\nLocation: https://localhost:" + secure_port +
                            "/start\r\n\r\n"}}}});
  std::string start_port = std::to_string(start.port());
  // A line without a scheme is fetched as plain HTTP.
  EXPECT_EQ(run("127.0.0.1:" + start_port + "/\n"), 1);
  EXPECT_EQ(start.requests(), std::vector<std::string>{request("/", "127.0.0.1:" + start_port)});
  // The second Location is just a path, so it keeps the scheme, host and port of the reply that
  // carried it.
  EXPECT_EQ(secure.requests(),
            (std::vector<std::string>{request("/start", "localhost:" + secure_port),
                                      request("/moved", "localhost:" + secure_port)}));
  EXPECT_EQ(back.requests(), std::vector<std::string>{request("/back", "127.0.0.1:" + back_port)});
  EXPECT_TRUE(shown("moved to https://localhost:" + secure_port + "/start\n"));
  // The message shows the Location as the server sent it, before it is completed.
  EXPECT_TRUE(shown("moved to /moved\n"));
  EXPECT_EQ(read_file(data("text0000.htm")), "back in plain text");
  // The index keeps the address the document finally came from, not the one in the list.
  EXPECT_EQ(url_of(0), "http://127.0.0.1:" + back_port + "/back");
}

TEST_F(TlsTest, APlainRequestThroughAProxy) {
  loopback_server proxy({{{{HEAD + "via the proxy"}}}});
  env.set("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()) + "/");
  // Names under .invalid are reserved and do not resolve, so the fetch can succeed only if the
  // proxy is given the name.
  EXPECT_EQ(run("http://www.example.invalid:8080/x?q=1\n"), 1);
  // A proxy gets the full address in the request line, while Host still names the server that was
  // asked for.
  EXPECT_EQ(proxy.requests(),
            std::vector<std::string>{
                request("http://www.example.invalid:8080/x?q=1", "www.example.invalid:8080")});
  EXPECT_EQ(read_file(data("text0000.htm")), "via the proxy");
  EXPECT_EQ(url_of(0), "http://www.example.invalid:8080/x?q=1");
}

TEST_F(TlsTest, HttpsThroughAProxyTunnel) {
  // With the first option set, the server takes a CONNECT request in plain text before it begins
  // TLS.
  tls_loopback_server proxy(trusted().issue("localhost"), {{{{HEAD + "tunnelled"}}}}, {true});
  env.set("HTTPS_PROXY", "127.0.0.1:" + std::to_string(proxy.port()));
  // Nothing is contacted on port 9; it only has to turn up in the tunnel request, the Host line
  // and the index.
  EXPECT_EQ(run("https://localhost:9/a\n"), 1);
  EXPECT_EQ(proxy.tunnels(),
            std::vector<std::string>{"CONNECT localhost:9 HTTP/1.0\r\nHost: localhost:9\r\n"
                                     "User-Agent: DORV/1.00\r\n\r\n"});
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{request("/a", "localhost:9")});
  // The handshake is with the target, so its name is sent and checked, not the proxy's 127.0.0.1.
  EXPECT_EQ(proxy.server_names(), std::vector<std::string>{"localhost"});
  EXPECT_EQ(read_file(data("text0000.htm")), "tunnelled");
  EXPECT_EQ(url_of(0), "https://localhost:9/a");
}

TEST_F(TlsTest, AnUnreachableProxyFailsItsLineOnly) {
  uint16_t nobody = closed_port();
  loopback_server direct({{{{HEAD + "direct"}}}});
  env.set("http_proxy", "127.0.0.1:" + std::to_string(nobody));
  // Takes localhost past the dead proxy, so the second line can succeed while the first one fails.
  env.set("no_proxy", "localhost");
  EXPECT_EQ(run("h.invalid/a\nlocalhost:" + std::to_string(direct.port()) + "/b\n"), 1);
  EXPECT_TRUE(shown("Proxy 127.0.0.1:" + std::to_string(nobody) + " cannot be reached.\n"));
  EXPECT_EQ(read_file(data("text0000.htm")), "direct");
}

}  // namespace
}  // namespace velk
