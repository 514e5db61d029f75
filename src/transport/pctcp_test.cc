// Tests of the resident-kernel adapter over a scripted library and over loopback sockets.
#include <cstring>
#include <string>

#include "testing/fakes.h"
#include "testing/loopback_server.h"
#include "transport/net.h"
#include "transport/pctcp_library.h"

namespace velk {
namespace {

// Drives the net_ functions against a scripted library, and in the later tests against real
// sockets on loopback. The script plays stream back in pieces of at most segment bytes, fails
// where a flag or result says so, and records the arguments it was given for the tests to compare.
// The fixture installs it before a test and takes it out afterwards; tests of the host's sockets
// take it out themselves at their start. Messages without a text set by the test appear on the
// console as their number, such as <50>.
class scripted_library : public pctcp_library {
 public:
  int kernel_present() override { return present; }
  bool gethostbyname(const char* host, uint8_t address[4]) override {
    looked_up.push_back(host);
    // Written even when the lookup is to fail; net_open must then ignore it.
    std::memcpy(address, "\x7f\0\0\x01", 4);
    return lookup_ok;
  }
  int socket(int family, int type, int protocol) override {
    socket_args = {family, type, protocol};
    return socket_result;
  }
  int connect(int, const uint8_t* address, int length) override {
    // Takes the length given, because the address holds zero bytes that would end a C string.
    connected.assign(reinterpret_cast<const char*>(address), size_t(length));
    return connect_result;
  }
  int recv(int, char* buffer, int count, int) override {
    ++receives;
    if (recv_fails) return -1;
    // Once the stream is used up this gives 0, which the adapter takes as the end of the
    // connection.
    int n = std::min<int>(count, int(stream.size() - position));
    n = std::min(n, segment);
    std::memcpy(buffer, stream.data() + position, size_t(n));
    position += size_t(n);
    return n;
  }
  int send(int, const char* buffer, int count, int) override {
    if (send_fails) return -1;
    sent.append(buffer, size_t(count));
    return count;
  }
  int close_socket(int descriptor) override {
    closed.push_back(descriptor);
    return 0;
  }
  void perror(const char* text) override { errors.push_back(text); }

  // The defaults let every call succeed, and a segment of 1 << 20 is larger than any block the
  // adapter asks for, so it sets no limit.
  int present = 1, socket_result = 5, connect_result = 0, segment = 1 << 20;
  bool lookup_ok = true, recv_fails = false, send_fails = false;
  std::vector<int> socket_args, closed;
  std::vector<std::string> looked_up, errors;
  std::string connected, stream, sent;
  size_t position = 0;
  int receives = 0;
};

class PctcpAdapterTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    set_pctcp_library(&lib);
  }
  void TearDown() override {
    set_pctcp_library(nullptr);
    velk_test::TearDown();
  }
  bool open(const char* host, uint16_t port = 80) { return net_open(last_host, host, port); }
  scripted_library lib;
  // New and empty for each test, while the adapter's own last_address lives on from test to test.
  char last_host[HOST_SIZE] = {};
};

// Needs an adapter that has found no address yet. Its last_address outlives a test, so after a
// successful lookup in the same process the empty host would be accepted; this test therefore
// comes before those that open a host.
TEST_F(PctcpAdapterTest, EmptyHostBeforeAnyConnectionFails) {
  EXPECT_FALSE(open(""));
  EXPECT_EQ(con.text(), "<50>\n");
  EXPECT_TRUE(lib.socket_args.empty());
}

TEST_F(PctcpAdapterTest, KernelMissing) {
  set_message(48, "%s is not loaded");
  lib.present = 0;
  EXPECT_FALSE(net_init());
  EXPECT_EQ(con.text(), "PC/TCP is not loaded\n");
  lib.present = 1;
  EXPECT_TRUE(net_init());
}

TEST_F(PctcpAdapterTest, OpenLooksUpEveryNewNameAndFillsTheSocketAddress) {
  ASSERT_TRUE(open("10.0.0.1", 8080));
  EXPECT_EQ(lib.looked_up, std::vector<std::string>{"10.0.0.1"});
  EXPECT_EQ(lib.socket_args, (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(lib.connected,
            std::string("\x02\x00\x1f\x90\x7f\x00\x00\x01", 8) + std::string(8, '\0'));
  // The same name again: no second lookup, and message 51 is not repeated.
  EXPECT_TRUE(open("10.0.0.1"));
  EXPECT_EQ(lib.looked_up.size(), 1u);
  EXPECT_EQ(con.text(), "<51>\n");
  net_close();
  EXPECT_EQ(lib.closed, std::vector<int>{5});
}

TEST_F(PctcpAdapterTest, Failures) {
  lib.lookup_ok = false;
  EXPECT_FALSE(open("nowhere"));
  EXPECT_EQ(con.text(), "<49>\n");
  lib.lookup_ok = true;
  lib.socket_result = -1;
  con.clear();
  // The lookup succeeds this time, so "h" is remembered although no socket can be had.
  EXPECT_FALSE(open("h"));
  EXPECT_EQ(con.text(), "<50>\n");
  lib.socket_result = 7;
  lib.connect_result = -1;
  EXPECT_FALSE(open("h"));
  EXPECT_EQ(lib.errors, std::vector<std::string>{"connect error"});
  // net_open closed the socket itself; the test has not called net_close.
  EXPECT_EQ(lib.closed, std::vector<int>{7});
}

TEST_F(PctcpAdapterTest, ReadsAndSends) {
  ASSERT_TRUE(open("h"));
  lib.stream = "HTTP/1.0 200 OK\r\n\r\nbody in small segments";
  // The header takes 19 bytes, so five receives of 4 bring in one body byte with it. The first
  // net_read returns that byte alone, and the later ones return up to 4.
  lib.segment = 4;
  char line[1023];
  EXPECT_EQ(net_read_line(line, 1023), 15);
  EXPECT_EQ(net_read_line(line, 1023), 0);
  char block[2048];
  std::string body;
  for (uint16_t n; (n = net_read(block, 2048)) != 0;) {
    EXPECT_LE(n, 4);
    body.append(block, n);
  }
  EXPECT_EQ(body, "body in small segments");
  lib.recv_fails = true;
  EXPECT_EQ(net_read(block, 2048), 0);
  EXPECT_EQ(lib.errors, std::vector<std::string>{"receive error"});
  EXPECT_EQ(net_read_line(line, 1023), 0);  // a failure also ends a line
  // One report for each failed receive, so two calls give two.
  EXPECT_EQ(lib.errors.size(), 2u);
  lib.send_fails = true;
  con.clear();
  EXPECT_EQ(net_send_text("GET / HTTP/1.0\r\n"), 0);
  EXPECT_EQ(lib.errors.back(), "send error");
  EXPECT_EQ(con.text(), "<47>GET / HTTP/1.0[CR][LF]\n");
  net_close();
}

// Header lines come out of received blocks; what follows the header is the
// body's. Each block size gives what one receive per byte gives.
TEST_F(PctcpAdapterTest, LinesAreReadInBlocksAndTheRestIsTheBody) {
  std::string body = std::string(3000, 'x') + "end";
  // The long line has 8 + 2040 = 2048 characters. A buffer of 1023 takes 1022 at a time, so it
  // comes out as 1022, 1022 and 4.
  lib.stream = "HTTP/1.0 200 OK\r\nX-Long: " + std::string(2040, 'h') + "\r\nA: b\r\n\r\n" + body;
  struct {
    int segment;
    // With large segments three receives are enough: the stream has 5078 bytes, of which the first
    // block takes 4096, the next receive gets the remaining 982, and the third finds the end.
    int most_receives;
  } cases[] = {{1, 1 << 30}, {7, 1 << 30}, {4096, 3}, {1 << 20, 3}};
  std::string plain;
  for (const auto& c : cases) {
    lib.position = 0;
    lib.segment = c.segment;
    lib.receives = 0;
    ASSERT_TRUE(open("h"));
    std::string got;
    char line[1023];
    for (;;) {
      uint16_t n = net_read_line(line, 1023);
      // A bar marks a piece cut by the buffer size, a slash the end of a line; four characters are
      // enough to tell the pieces apart.
      got += std::to_string(n) + (net_line_cut() ? "|" : "/") + std::string(line, n).substr(0, 4);
      if (n == 0 && !net_line_cut()) break;
    }
    EXPECT_EQ(got, "15/HTTP1022|X-Lo1022|hhhh4/hhhh4/A: b0/") << c.segment;
    char block[2048];
    std::string rest;
    for (uint16_t n; (n = net_read(block, 2048)) != 0;) rest.append(block, n);
    net_close();
    // Compared as a truth value, so that a failure prints the size and not thousands of
    // characters.
    EXPECT_TRUE(rest == body) << c.segment << ": " << rest.size() << " bytes";
    EXPECT_LE(lib.receives, c.most_receives) << c.segment;
    EXPECT_FALSE(net_failed());
  }
}

TEST_F(PctcpAdapterTest, AReceiveFailureIsToldApartFromTheEnd) {
  ASSERT_TRUE(open("h"));
  char block[2048];
  // The stream is empty, so this 0 is an ordinary end.
  EXPECT_EQ(net_read(block, 2048), 0);
  EXPECT_FALSE(net_failed());
  lib.recv_fails = true;
  EXPECT_EQ(net_read(block, 2048), 0);
  EXPECT_TRUE(net_failed());
  net_close();
  lib.recv_fails = false;
  ASSERT_TRUE(open("h"));
  EXPECT_FALSE(net_failed());  // every connection starts afresh
  net_close();
}

TEST_F(PctcpAdapterTest, HostSocketsReportAReset) {
  set_pctcp_library(nullptr);
  server_script script{{{"HTTP/1.0 200 OK\r\n\r\npartial"}}};
  script.reset = true;
  loopback_server server({script});
  ASSERT_TRUE(open("127.0.0.1", server.port()));
  net_send_text("GET / HTTP/1.0\r\n\r\n");
  testing::internal::CaptureStderr();
  char block[2048];
  // How much arrives before the reset is not fixed, so the data is dropped and just the outcome is
  // checked.
  while (net_read(block, 2048) != 0) {
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "receive error: Connection reset by peer\n");
  EXPECT_TRUE(net_failed());
  EXPECT_STREQ(net_failure_reason(), "connection reset");
  net_close();
}

TEST_F(PctcpAdapterTest, EscGivesUpTheHostSocketsWait) {
  set_pctcp_library(nullptr);
  loopback_server server({{{{"", 1500}}}});
  ASSERT_TRUE(open("127.0.0.1", server.port()));
  net_send_text("GET / HTTP/1.0\r\n\r\n");
  net_watch_reset();
  con.terminal = true;
  // Typed after the connection is made and the request sent, because those waits watch the keys
  // too and would give up earlier. The receive then finds Esc before its first poll.
  con.type("\x1b");
  testing::internal::CaptureStderr();
  char line[1023];
  EXPECT_EQ(net_read_line(line, 1023), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // Esc is no receive error
  EXPECT_TRUE(net_cancelled());
  EXPECT_STREQ(net_failure_reason(), "cancelled");
  net_close();
  net_watch_reset();
}

TEST_F(PctcpAdapterTest, HostSocketsOverLoopback) {
  set_pctcp_library(nullptr);
  EXPECT_TRUE(net_init());
  loopback_server server({{{{"HTTP/1.0 200 OK\r\n\r\nhello"}}}});
  ASSERT_TRUE(open("127.0.0.1", server.port()));
  EXPECT_EQ(net_send_text("GET / HTTP/1.0\r\n\r\n"), 18);
  char line[1023];
  EXPECT_EQ(net_read_line(line, 1023), 15);
  EXPECT_EQ(net_read_line(line, 1023), 0);
  char block[2048];
  std::string body;
  for (uint16_t n; (n = net_read(block, 2048)) != 0;) body.append(block, n);
  EXPECT_EQ(body, "hello");
  net_close();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(open("127.0.0.1", closed_port()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "connect error: Connection refused\n");
}

TEST_F(PctcpAdapterTest, SilentServerTimesOutOnce) {
  set_pctcp_library(nullptr);
  // Set before opening, because the socket takes its own limits from this value when it is made.
  pctcp_host_inactivity(1);
  // The second piece comes after 2000 ms, beyond the limit of one second.
  loopback_server server({{{{"HTTP/1.0 200 OK\r\n", 0}, {"late", 2000}}}});
  ASSERT_TRUE(open("127.0.0.1", server.port()));
  EXPECT_EQ(net_send_text("GET / HTTP/1.0\r\n\r\n"), 18);
  char line[1023];
  EXPECT_EQ(net_read_line(line, 1023), 15);
  testing::internal::CaptureStderr();
  char block[2048];
  EXPECT_EQ(net_read(block, 2048), 0);
  // The timed-out receive shut the socket down, so this one meets a plain end and adds no second
  // report.
  EXPECT_EQ(net_read(block, 2048), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "receive error: Connection timed out\n");
  net_close();
  // Zero restores the 300 seconds for later tests.
  pctcp_host_inactivity(0);
}

}  // namespace
}  // namespace velk
