// Tests of the packet-driver adapter over a scripted kit and over loopback.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "retrieval/http_get.h"
#include "shell/config.h"
#include "testing/fakes.h"
#include "testing/loopback_server.h"
#include "transport/net.h"
#include "transport/wattcp_kit.h"

namespace velk {
namespace {

// Checks the adapter in two ways. The first fixture puts a scripted kit behind the net_ calls,
// with results set by the test and calls recorded, so that lookups, messages and failures need no
// network. The second drives the POSIX kit against a loopback server, and the last test runs a
// whole retrieval over it. The adapter's remembered address and its started flag outlive each
// test, so the first two tests depend on their place in the order.
class scripted_kit : public wattcp_kit {
 public:
  void start() override { ++starts; }
  int socket_delay() override { return 30; }
  uint32_t resolve(const char* host) override {
    looked_up.push_back(host);
    return lookup_result;
  }
  int open(uint32_t address, uint16_t port) override {
    opened.push_back(address);
    this->port = port;
    return open_result;
  }
  void set_binary() override { ++binary; }
  int wait_established(int seconds, int& status) override {
    waited = seconds;
    // One field sets both results: -1 makes the wait fail and also picks the time-out text the
    // adapter shows.
    status = wait_status;
    return wait_status != 0;
  }
  int poll() override { return poll_result; }
  uint16_t read(char* buffer, uint16_t count) override {
    // Once the stream is used up n is 0, which the adapter takes as the end of the connection.
    size_t n = std::min<size_t>(count, stream.size() - position);
    std::memcpy(buffer, stream.data() + position, n);
    position += n;
    return uint16_t(n);
  }
  uint16_t write(const char* buffer, uint16_t count) override {
    if (write_fails) return 0;
    sent.append(buffer, count);
    return count;
  }
  void close() override { ++closes; }
  void wait_closed(int, int& status) override { status = 0; }

  int starts = 0, binary = 0, closes = 0, waited = 0;
  uint32_t lookup_result = 0x7f000001;
  int open_result = 1, wait_status = 0, poll_result = 1;
  bool write_fails = false;
  std::vector<std::string> looked_up;
  std::vector<uint32_t> opened;
  uint16_t port = 0;
  std::string stream, sent;
  size_t position = 0;
};

class WattcpAdapterTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    set_wattcp_kit(&kit);
  }
  // The kit is a member of the fixture, so the adapter must let go of it before it is destroyed;
  // nullptr brings the POSIX kit back.
  void TearDown() override {
    set_wattcp_kit(nullptr);
    velk_test::TearDown();
  }
  bool open(const char* host, uint16_t port = 80) { return net_open(last_host, host, port); }
  bool shown(const std::string& text) { return con.text().find(text) != std::string::npos; }
  scripted_kit kit;
  char last_host[HOST_SIZE] = {};
};

// First in this file: nothing has been connected yet in this program.
TEST_F(WattcpAdapterTest, EmptyHostBeforeAnyConnectionFails) {
  EXPECT_FALSE(open(""));
  EXPECT_EQ(con.text(), "<50>\n");
  EXPECT_TRUE(kit.opened.empty());
}

// The started flag is static in the adapter, so the count is 1 only if nothing earlier in the
// process called net_init. The loopback fixture calls it and therefore has to come later.
TEST_F(WattcpAdapterTest, StartsTheKitOnce) {
  EXPECT_TRUE(net_init());
  EXPECT_TRUE(net_init());
  EXPECT_EQ(kit.starts, 1);
}

TEST_F(WattcpAdapterTest, DottedQuadsAreNeverLookedUp) {
  struct {
    const char* host;
    uint32_t address;  // 0: refused with message 50
  } cases[] = {
      {"10.0.0.1", 10u << 24 | 1},
      {"1.2.3.300", (1u << 24) + (2u << 16) + (3u << 8) + 300},
      {"127.0.0.1 ", 0x7f000001},
      {"1.2.3", 0},
      {"1.2.3.4.5", 0},
      {"1..2.3", 0},
      {"3com.example.net", 0},
      {"1.2.3.4x", 0},
      {"0.0.0.0", 0},
      {"1.2.3.4444444444444", 0},  // longer than a dotted quad
  };
  for (const auto& c : cases) {
    con.clear();
    kit.opened.clear();
    std::memset(last_host, 0, sizeof last_host);
    bool ok = open(c.host);
    EXPECT_EQ(ok, c.address != 0) << c.host;
    if (c.address) {
      ASSERT_EQ(kit.opened.size(), 1u) << c.host;
      EXPECT_EQ(kit.opened[0], c.address) << c.host;
      EXPECT_STREQ(last_host, c.host);
    } else {
      EXPECT_EQ(con.text(), "<50>\n") << c.host;
      EXPECT_TRUE(kit.opened.empty()) << c.host;
    }
  }
  EXPECT_TRUE(kit.looked_up.empty());
}

// The second name differs only in case and the third is empty, so both reuse the remembered
// address: no lookup and no message 51, but still a fresh open, set_binary and wait for each.
TEST_F(WattcpAdapterTest, OneLookupAndOneMessage51PerHost) {
  set_message(51, "connected %s");
  EXPECT_TRUE(open("WWW.Example.Com"));
  EXPECT_TRUE(open("www.example.com"));
  EXPECT_TRUE(open(""));  // the previous host
  EXPECT_EQ(kit.looked_up.size(), 1u);
  EXPECT_EQ(con.text(), "connected WWW.Example.Com\n");
  EXPECT_EQ(kit.opened.size(), 3u);
  EXPECT_EQ(kit.binary, 3);
  EXPECT_EQ(kit.waited, 30);
}

// net_open returns before it copies the name into last_host, so the second try counts as a new
// host and is looked up again.
TEST_F(WattcpAdapterTest, FailedLookupIsReportedEveryTimeAndForgotten) {
  set_message(49, "no address for %s");
  kit.lookup_result = 0;
  EXPECT_FALSE(open("nowhere"));
  EXPECT_FALSE(open("nowhere"));
  EXPECT_EQ(con.text(), "no address for nowhere\nno address for nowhere\n");
  EXPECT_EQ(kit.looked_up.size(), 2u);
  EXPECT_STREQ(last_host, "");
}

// Each host fails one step later than the one before: the kit refuses the open, the wait fails,
// then poll finds the connection gone. Message 51 comes after all three steps and so does not
// appear.
TEST_F(WattcpAdapterTest, OpenFailures) {
  kit.open_result = 0;
  EXPECT_FALSE(open("a"));
  EXPECT_EQ(con.text(), "<50>\n");
  kit.open_result = 1;
  kit.wait_status = -1;
  con.clear();
  EXPECT_FALSE(open("b"));
  EXPECT_EQ(con.text(), "Time out occurred.\n");
  kit.wait_status = 0;
  kit.poll_result = 0;
  con.clear();
  EXPECT_FALSE(open("c"));
  EXPECT_EQ(con.text(), "Host closed connection.\n");
}

TEST_F(WattcpAdapterTest, ReadLine) {
  // The lone CR in "a\rb" is dropped, giving "ab". The 2000 x's do not fit: a buffer of 1023 holds
  // 1022 characters and the ending NUL, so the next call returns the other 978.
  kit.stream = "abc\r\n\r\na\rb\n" + std::string(2000, 'x') + "\nlast";
  char line[1023];
  EXPECT_EQ(net_read_line(line, 1023), 3);
  EXPECT_STREQ(line, "abc");
  EXPECT_EQ(net_read_line(line, 1023), 0);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(net_read_line(line, 1023), 2);
  EXPECT_STREQ(line, "ab");
  EXPECT_EQ(net_read_line(line, 1023), 1022);
  EXPECT_EQ(net_read_line(line, 1023), 978);
  EXPECT_EQ(net_read_line(line, 1023), 4);  // the peer closed mid-line
  EXPECT_STREQ(line, "last");
  // Zero stands for an empty line as well as for the end of the stream; the empty read below tells
  // which it was.
  EXPECT_EQ(net_read_line(line, 1023), 0);
  char block[16];
  EXPECT_EQ(net_read(block, 16), 0);
}

TEST_F(WattcpAdapterTest, FailedSendShowsTheUnsentText) {
  kit.write_fails = true;
  EXPECT_EQ(net_send_text("GET / HTTP/1.0\r\n"), 0);
  EXPECT_EQ(con.text(), "<47>GET / HTTP/1.0[CR][LF]\n");
  kit.write_fails = false;
  EXPECT_EQ(net_send_text("abc"), 3);
  EXPECT_EQ(kit.sent, "abc");
}

// The POSIX kit against the scripted loopback server.
class WattcpLoopbackTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    wattcp_config config;
    config.sock_delay = 5;
    config.inactive = 1;
    // Settings go in before net_init, because a kit that is already configured does not read
    // WATTCP.CFG when it starts and so cannot pick up the user's own limits.
    posix_wattcp_configure(config);
    net_init();
  }
  bool shown(const std::string& text) { return con.text().find(text) != std::string::npos; }
  char last_host[HOST_SIZE] = {};
};

TEST_F(WattcpLoopbackTest, BodyInSmallSegmentsArrivesInFullBlocks) {
  std::string body;
  // As 7 and 256 share no factor, the body runs through every byte value, including NUL, CR and
  // LF.
  for (int i = 0; i < 5000; ++i) body.push_back(char(i * 7));
  loopback_server server({in_segments("HTTP/1.0 200 OK\r\n\r\n" + body, 300, 1)});
  ASSERT_TRUE(net_open(last_host, "127.0.0.1", server.port()));
  EXPECT_EQ(net_send_text("GET / HTTP/1.0\r\n"), 16);
  EXPECT_EQ(net_send_text("\r\n"), 2);
  char line[1023];
  EXPECT_EQ(net_read_line(line, 1023), 15);
  EXPECT_EQ(net_read_line(line, 1023), 0);
  char block[2048];
  std::string got;
  std::vector<int> sizes;
  for (uint16_t n; (n = net_read(block, 2048)) != 0;) {
    got.append(block, n);
    sizes.push_back(n);
  }
  EXPECT_EQ(got, body);
  // The kit's read keeps collecting until the block is full or the connection ends, so only the
  // last block is short: 5000 - 2 * 2048 = 904.
  EXPECT_EQ(sizes, (std::vector<int>{2048, 2048, 904}));
  EXPECT_EQ(net_read(block, 2048), 0);
  net_close();
  EXPECT_EQ(server.requests()[0], "GET / HTTP/1.0\r\n\r\n");
}

// With DOMAINTO left at 0 the lookup may take four times the delay of 5, that is 20 seconds.
TEST_F(WattcpLoopbackTest, NameLookupOfLocalhost) {
  set_message(51, "connected %s");
  loopback_server server({{{{"x"}}}});
  ASSERT_TRUE(net_open(last_host, "localhost", server.port()));
  net_send_text("\r\n\r\n");
  net_close();
  EXPECT_TRUE(shown("connected localhost\n"));
}

// The kit holds a refusal back until the wait and gives it status -1, the same as a real time-out;
// only the failure reason differs.
TEST_F(WattcpLoopbackTest, RefusedConnectionIsATimeOut) {
  EXPECT_FALSE(net_open(last_host, "127.0.0.1", closed_port()));
  EXPECT_EQ(con.text(), "Time out occurred.\n");
}

TEST_F(WattcpLoopbackTest, SilentServerEndsAfterTheInactivityLimit) {
  loopback_server server({{{{"", 2500}}}});
  ASSERT_TRUE(net_open(last_host, "127.0.0.1", server.port()));
  net_send_text("GET / HTTP/1.0\r\n\r\n");
  char line[1023];
  EXPECT_EQ(net_read_line(line, 1023), 0);
  net_close();
}

TEST_F(WattcpLoopbackTest, ClosedMidHeaderLine) {
  loopback_server server({{{{"HTTP/1.0 200 OK\r\nContent-Ty"}}}});
  ASSERT_TRUE(net_open(last_host, "127.0.0.1", server.port()));
  net_send_text("GET / HTTP/1.0\r\n\r\n");
  char line[1023];
  EXPECT_EQ(net_read_line(line, 1023), 15);
  EXPECT_EQ(net_read_line(line, 1023), 10);
  EXPECT_STREQ(line, "Content-Ty");
  EXPECT_EQ(net_read_line(line, 1023), 0);
  net_close();
}

// Only the peer's orderly close is the end of the data; a reset is a failure.
TEST_F(WattcpLoopbackTest, AResetIsToldApartFromTheClose) {
  for (bool reset : {false, true}) {
    server_script script{{{"HTTP/1.0 200 OK\r\n\r\nbody"}}};
    script.reset = reset;
    loopback_server server({script});
    ASSERT_TRUE(net_open(last_host, "127.0.0.1", server.port()));
    net_send_text("GET / HTTP/1.0\r\n\r\n");
    char block[2048];
    // The read that meets the end returns the bytes it has, and the next one returns 0, after a
    // reset as after a close. The loop cannot tell them apart; net_failed can.
    while (net_read(block, 2048) != 0) {
    }
    EXPECT_EQ(net_failed(), reset);
    EXPECT_STREQ(net_failure_reason(), reset ? "connection reset" : "");
    net_close();
  }
}

TEST_F(WattcpLoopbackTest, FailuresCarryTheirReasons) {
  EXPECT_FALSE(net_open(last_host, "127.0.0.1", closed_port()));
  EXPECT_STREQ(net_failure_reason(), "connection refused");
  // The server's pause has to outlast the one-second inactivity limit, or its close would end the
  // read with no failure noted.
  loopback_server server({{{{"", 2500}}}});
  ASSERT_TRUE(net_open(last_host, "127.0.0.1", server.port()));
  // net_open resets the status first, so the refusal above is forgotten.
  EXPECT_FALSE(net_failed());
  net_send_text("GET / HTTP/1.0\r\n\r\n");
  char line[1023];
  EXPECT_EQ(net_read_line(line, 1023), 0);
  EXPECT_STREQ(net_failure_reason(), "timed out");  // silent past the limit
  net_close();
}

// Esc at the keyboard gives up the wait for a silent server at once.
TEST_F(WattcpLoopbackTest, EscGivesUpTheWait) {
  wattcp_config config;
  config.sock_delay = 5;
  config.inactive = 30;
  posix_wattcp_configure(config);
  loopback_server server({{{{"", 1500}}}});
  ASSERT_TRUE(net_open(last_host, "127.0.0.1", server.port()));
  net_send_text("GET / HTTP/1.0\r\n\r\n");
  net_watch_reset();
  con.terminal = true;
  // The "a" shows that other keys are consumed without ending the wait, and that the Esc behind
  // them is still found.
  con.type("a\x1b");
  char line[1023];
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(net_read_line(line, 1023), 0);
  // The inactivity limit is 30 seconds here, so an end this early can come only from the Esc.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_TRUE(net_cancelled());
  EXPECT_STREQ(net_failure_reason(), "cancelled");
  EXPECT_TRUE(con.keys.empty());
  net_close();
  net_watch_reset();
}

// The whole client over real TCP: what the server receives, what is stored.
TEST_F(WattcpLoopbackTest, RetrieveListOverLoopback) {
  settings.size_limit_kb = 0;
  // The length is given because the text holds a NUL, where a plain C string would stop. These 9
  // bytes and the 100000 below make up the Content-Length of 100009.
  std::string body("GIF89a\0\1\2", 9);
  body += std::string(100000, 'g');
  loopback_server server({
      in_segments("HTTP/1.0 302 Found\r\nLocation: /img.gif\r\n\r\n", 7),
      in_segments("HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nX-Big: " +
                      std::string(100000, 'h') + "\r\nContent-Length: 100009\r\n\r\n" + body,
                  1400),
      {{{"garbage instead of a status line\r\n\r\n"}}},
      {{{"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nshort"}}},
  });
  std::string port = std::to_string(server.port());
  write_file(
      home("retr_lst"),
      "127.0.0.1:" + port + "/start\n127.0.0.1:" + port + "/bad\n127.0.0.1:" + port + "/short\n");
  EXPECT_EQ(retrieve_list(home("retr_lst").c_str()), 1);
  std::vector<std::string> requests = server.requests();
  // Three list entries make four requests, since /start is redirected to /img.gif.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0], "GET /start HTTP/1.0\r\nUser-Agent: DORV/1.00\r\n\r\n");
  EXPECT_EQ(requests[1], "GET /img.gif HTTP/1.0\r\nUser-Agent: DORV/1.00\r\n\r\n");
  EXPECT_EQ(read_file(data("img0000.gif")), body);
  EXPECT_TRUE(shown("<45>"));
  EXPECT_TRUE(shown("Transfer incomplete (5 of 10 bytes)."));
  EXPECT_FALSE(path_exists(data("text0000.txt")));
  std::string index = read_file(data("index.tbl"));
  ASSERT_EQ(index.size(), 242u);
  // The index holds the address reached after the redirect, not the one in the list.
  EXPECT_EQ(std::string(index.c_str() + 85), "http://127.0.0.1:" + port + "/img.gif");
}

}  // namespace
}  // namespace velk
