// Tests of the HTTP client over the scripted transport: bytes sent, replies, files left.
#include "retrieval/http_get.h"

#include <cstring>
#include <string>

#include "index/index_file.h"
#include "retrieval/doc_file_name.h"
#include "shell/config.h"
#include "shell/keys.h"
#include "testing/fake_net.h"
#include "testing/fakes.h"

namespace velk {
namespace {

// What follows the path in a request, up to the blank line that ends it. Tests compare whole
// requests with it, so a further header, or a change in header order, fails them.
const std::string REQUEST_TAIL = " HTTP/1.0\r\nUser-Agent: DORV/1.00\r\n\r\n";

// An empty type leaves out Content-Type, and with_length false leaves out Content-Length, so that
// only the close of the connection marks the end of the body.
std::string ok_reply(const std::string& body, const std::string& type = "text/html",
                     bool with_length = true) {
  std::string r = "HTTP/1.0 200 OK\r\n";
  if (!type.empty()) r += "Content-Type: " + type + "\r\n";
  if (with_length) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

// The five-byte body "moved" matters when the client does not follow the redirection: it is then
// what gets stored as the document.
std::string redirect(const std::string& location, int code = 302) {
  return "HTTP/1.0 " + std::to_string(code) + " Moved\r\nLocation: " + location +
         "\r\nContent-Length: 5\r\n\r\nmoved";
}

// Each test queues replies, runs a list and then checks the requests, the console text and the
// data directory. Replies are used up in connection order, so a redirection needs its follow-up
// reply queued before that of the next list line.
class HttpGetTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    fake_net_reset();
    // With a limit of 0, bodies of several thousand bytes raise no size question. Tests of the
    // question set their own limit.
    settings.size_limit_kb = 0;
    // Without progress output the console text can be compared exactly. The cast is needed because
    // ~ works on the operand promoted to int.
    settings.flags &= uint16_t(~(OPT_PROGRESS | OPT_DELETE_LIST));
  }
  void reply(const std::string& bytes) { fake_net().replies.push_back({bytes}); }
  int run(const std::string& list) {
    write_file(home("retr_lst"), list);
    return retrieve_list(home("retr_lst").c_str());
  }
  index_entry entry(int k) {
    index_entry e;
    EXPECT_TRUE(index_read_entry(e, k));
    return e;
  }
  bool shown(const std::string& text) { return con.text().find(text) != std::string::npos; }
  // The search resumes one character after each hit, so overlapping occurrences would count
  // separately.
  int times_shown(const std::string& text) {
    int n = 0;
    std::string s = con.text();
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
    return n;
  }
};

TEST_F(HttpGetTest, StoresTheBodyAndOneEntry) {
  std::string body = "<html>caf\xe9\0\r\n</html>";
  // A final NUL checks that the body is stored by length and not as a C string.
  body.push_back('\0');
  reply(ok_reply(body));
  EXPECT_EQ(run("h/a.html\n"), 1);
  ASSERT_EQ(fake_net().requests.size(), 1u);
  EXPECT_EQ(fake_net().requests[0], "GET /a.html" + REQUEST_TAIL);
  // An address without a port is opened on port 80.
  EXPECT_EQ(fake_net().opened[0], "h:80");
  EXPECT_EQ(read_file(data("text0000.htm")), body);

  std::string raw = read_file(data("index.tbl"));
  // Four bytes, a title field of 81 at offset 4, an address field of 129 at 85, the file name at
  // 214, the size at 228 and the date from 232 to the end at 242. Title and address both hold the
  // address here. A change to this layout makes existing index files unreadable.
  ASSERT_EQ(raw.size(), 242u);
  EXPECT_EQ(raw.substr(0, 4), std::string("*\0\1\0", 4));
  EXPECT_EQ(raw.substr(4, 20), std::string("http://h/a.html\0\0\0\0\0", 20));
  EXPECT_EQ(raw.substr(85, 16), std::string("http://h/a.html\0", 16));
  EXPECT_EQ(raw.substr(214, 14), std::string("text0000.htm\0\0", 14));
  // Only the lowest byte of the size is compared, which is enough for a body this short.
  EXPECT_EQ(uint8_t(raw[228]), body.size());
  // The fake clock: 12 May 1997, a Monday, 10:20:30.00.
  EXPECT_EQ(raw.substr(232, 10), std::string("\x0c\x05\xcd\x07\x01\x00\x0a\x14\x1e\x00", 10));
  EXPECT_EQ(fake_net().closes, 1);
  EXPECT_TRUE(shown("<51>"));
  EXPECT_TRUE(shown(" " + std::to_string(body.size()) + " <54>\n"));
}

TEST_F(HttpGetTest, ListLinesCommentsAndCapitals) {
  reply(ok_reply("one"));
  reply(ok_reply("two"));
  // Comment lines and the empty line use up no reply. The first address has leading blanks, a
  // scheme in capitals and a CR before the line feed; the second has no scheme, and carries a
  // port, a query and a fragment.
  EXPECT_EQ(run("; comment\n# another\n\n  HTTP://Host/Up.html\r\nhost:8080/x?q=1#frag\n"), 2);
  // An address that has a scheme is recorded as written, capitals included.
  EXPECT_EQ(entry(0).url, std::string("HTTP://Host/Up.html"));
  EXPECT_EQ(fake_net().requests[0], "GET /Up.html" + REQUEST_TAIL);
  EXPECT_EQ(fake_net().opened[1], "Host:8080");  // the name as first met
  EXPECT_EQ(fake_net().requests[1], "GET /x?q=1" + REQUEST_TAIL);
  // A missing scheme is added in the recorded address, and the fragment stays there although the
  // request above left it out.
  EXPECT_EQ(entry(1).url, std::string("http://host:8080/x?q=1#frag"));
}

TEST_F(HttpGetTest, OnlyCommentsOpensNothing) {
  EXPECT_EQ(run("; a\n\n# b\n"), 0);
  // The transport is started once even when the list holds no address.
  EXPECT_EQ(fake_net().inits, 1);
  EXPECT_TRUE(fake_net().opened.empty());
}

TEST_F(HttpGetTest, MissingListIsAFileError) {
  EXPECT_EQ(retrieve_list(home("nothing").c_str()), 0);
  EXPECT_TRUE(shown("File Error: Can't open < " + home("nothing") + " >"));
}

TEST_F(HttpGetTest, FailedInitStoresNothing) {
  fake_net().init_fails = true;
  reply(ok_reply("x"));
  EXPECT_EQ(run("h/\n"), 0);
  // The queued reply stays unused: without a working transport no address is tried.
  EXPECT_TRUE(fake_net().opened.empty());
}

TEST_F(HttpGetTest, FailureRowsEachGoOnWithTheNextLine) {
  // Each row runs a bad address followed by a good one. An empty shown text means only that the
  // row expects no particular message.
  struct {
    std::string reply;
    std::string shown;
  } cases[] = {
      {"", ""},                        // closed at once
      {"SMTP ready\r\n\r\n", "<45>"},  // not HTTP
      {"HTTP/0.9 200 OK\r\n\r\nx", "<45>"},
      {"HTTP/1.0 OK\r\n\r\nx", "<46>"},  // no status code
      {"HTTP/1.0 000\r\n\r\nx", "<46>"},
      {"HTTP/1.0 404 Not Found\r\n\r\ngone", ""},
      {"HTTP/1.1 500 Oops\r\n\r\nx", ""},
      {"HTTP/1.0 200 OK\r\n\r\n", " 0 <54>"},  // empty body
      {"HTTP/1.0 200 OK\r\nContent-Le", ""},   // closed mid-header
  };
  for (const auto& c : cases) {
    con.clear();
    fake_net_reset();
    reply(c.reply);
    reply(ok_reply("good"));
    EXPECT_EQ(run("h/bad\nh/good\n"), 1) << c.reply;
    if (!c.shown.empty()) {
      EXPECT_TRUE(shown(c.shown)) << c.reply;
    }
    // Both connections were opened, so both must be closed, whatever stage the first one failed
    // at.
    EXPECT_EQ(fake_net().closes, 2) << c.reply;
    EXPECT_EQ(index_count(), 1) << c.reply;
    // The good document gets number 0, so the failed one before it has left no file that holds the
    // number.
    EXPECT_EQ(read_file(data("text0000.htm")), "good") << c.reply;
    EXPECT_FALSE(path_exists(data("text0001.htm"))) << c.reply;
    // The next row expects number 0 and a single index entry again, so document and index are both
    // removed.
    remove((data("text0000.htm")).c_str());
    remove((data("index.tbl")).c_str());
  }
}

// Of the three addresses only the last gets a connection, hence the single close. Closing after a
// refused connection or a failed lookup would raise the count.
TEST_F(HttpGetTest, ConnectionFailuresAreNotClosed) {
  fake_net().replies.push_back({"", true});         // refused
  fake_net().replies.push_back({"", false, true});  // lookup fails
  reply(ok_reply("x"));
  EXPECT_EQ(run("a/\nb/\nc/\n"), 1);
  EXPECT_TRUE(shown("<50>"));
  EXPECT_TRUE(shown("<49>"));
  EXPECT_EQ(fake_net().closes, 1);
}

TEST_F(HttpGetTest, FailedSendShowsTheText) {
  fake_net().replies.push_back({ok_reply("x"), false, false, true});
  EXPECT_EQ(run("h/p\n"), 0);
  // The message quotes the request line that could not be sent, with CR and LF spelled out. The
  // connection was already open at that point, so it still has to be closed.
  EXPECT_TRUE(shown("<47>GET /p HTTP/1.0[CR][LF]\n"));
  EXPECT_EQ(fake_net().closes, 1);
}

TEST_F(HttpGetTest, StatusLineInAnyCaseAndHttp11) {
  reply("http/1.1 200 OK\r\n\r\nbody");
  EXPECT_EQ(run("h/\n"), 1);
  EXPECT_EQ(fake_net().requests[0], "GET /" + REQUEST_TAIL);
}

// The type is matched without regard to case and without its parameters after the semicolon. A
// missing, unknown or malformed type falls back to plain text, and the document type decides both
// the prefix and the extension of the file name.
TEST_F(HttpGetTest, TypesAndFileNames) {
  struct {
    std::string type;
    int doc_type;
    std::string file;
  } cases[] = {
      {"image/gif", DOC_GIF, "img0000.gif"},
      {"image/JPEG", DOC_JPEG, "img0000.jpg"},
      {"text/html; charset=Shift_JIS", DOC_HTML, "text0000.htm"},
      {"", DOC_PLAIN, "text0000.txt"},
      {"application/octet-stream", DOC_PLAIN, "text0000.txt"},
      {"text/plain", DOC_PLAIN, "text0000.txt"},
      {"html", DOC_PLAIN, "text0000.txt"},  // no '/'
  };
  for (const auto& c : cases) {
    fake_net_reset();
    reply(ok_reply("data", c.type));
    EXPECT_EQ(run("h/x\n"), 1) << c.type;
    index_entry e = entry(0);
    EXPECT_EQ(e.doc_type, c.doc_type) << c.type;
    EXPECT_EQ(std::string(e.file_name), c.file) << c.type;
    EXPECT_EQ(read_file(data(c.file)), "data") << c.type;
    remove(data(c.file).c_str());
    remove(data("index.tbl").c_str());
  }
}

// Numbers 0 and 2 are taken, so the three documents get 1, 3 and 4. Each search fills the lowest
// gap, and an existing file is not overwritten.
TEST_F(HttpGetTest, LowestFreeNumberIsReused) {
  write_file(data("text0000.htm"), "old");
  write_file(data("text0002.htm"), "old");
  reply(ok_reply("a"));
  reply(ok_reply("b"));
  reply(ok_reply("c"));
  EXPECT_EQ(run("h/1\nh/2\nh/3\n"), 3);
  EXPECT_EQ(read_file(data("text0001.htm")), "a");
  EXPECT_EQ(read_file(data("text0003.htm")), "b");
  EXPECT_EQ(read_file(data("text0004.htm")), "c");
  EXPECT_EQ(read_file(data("text0002.htm")), "old");
}

// The second address finds the host already looked up in this run, as names are compared without
// regard to case. Message 51 comes with the lookup, so it too appears once.
TEST_F(HttpGetTest, SameHostInOtherCaseIsLookedUpOnce) {
  reply(ok_reply("a"));
  reply(ok_reply("b"));
  EXPECT_EQ(run("WWW.Example.COM/a\nwww.example.com/b\n"), 2);
  EXPECT_EQ(fake_net().lookups, 1);
  EXPECT_EQ(times_shown("<51>"), 1);
}

// Lookups are remembered for one run only. The transport is not reset between the two runs, so its
// counter adds them up.
TEST_F(HttpGetTest, EveryRunLooksUpAgain) {
  reply(ok_reply("a"));
  reply(ok_reply("b"));
  run("h/a\n");
  run("h/b\n");
  EXPECT_EQ(fake_net().lookups, 2);
}

TEST_F(HttpGetTest, RedirectToAbsoluteAddress) {
  reply(redirect("http://other:81/final.html", 301));
  reply(ok_reply("final"));
  EXPECT_EQ(run("h/start\n"), 1);
  EXPECT_TRUE(shown("<57>"));
  EXPECT_EQ(fake_net().opened[1], "other:81");
  EXPECT_EQ(fake_net().requests[1], "GET /final.html" + REQUEST_TAIL);
  // The index records the address the document finally came from, not the one in the list.
  EXPECT_EQ(entry(0).url, std::string("http://other:81/final.html"));
  EXPECT_EQ(fake_net().closes, 2);
}

TEST_F(HttpGetTest, RedirectOnTheSameServer) {
  // With a %s in its text, message 57 shows the location as the server sent it.
  set_message(57, "moved to %s");
  reply(redirect("/new/place.html"));
  reply(ok_reply("here"));
  reply(redirect("page.html"));
  reply(ok_reply("there"));
  EXPECT_EQ(run("h:81/old\nh/old\n"), 2);
  EXPECT_TRUE(shown("moved to /new/place.html\n"));
  // A location without a host keeps both the host and the port of the address that redirected.
  EXPECT_EQ(fake_net().opened[1], "h:81");
  EXPECT_EQ(fake_net().requests[1], "GET /new/place.html" + REQUEST_TAIL);
  EXPECT_EQ(entry(0).url, std::string("http://h:81/new/place.html"));
  // A location without a leading slash goes into the request as received, while the recorded
  // address gets a slash between host and path.
  EXPECT_EQ(fake_net().requests[3], "GET page.html" + REQUEST_TAIL);
  EXPECT_EQ(entry(1).url, std::string("http://h/page.html"));
  // Four connections on two ports need one lookup, since the remembered host does not depend on
  // the port.
  EXPECT_EQ(fake_net().lookups, 1);
}

// With no Location, a blank one, or one equal to the address just fetched there is nowhere to go,
// so the reply's own body is stored and message 57 is not shown.
TEST_F(HttpGetTest, RedirectWithoutOrToItselfStoresThatBody) {
  reply("HTTP/1.0 302 Found\r\nContent-Length: 4\r\n\r\nbody");
  reply(redirect("http://h/same"));
  reply("HTTP/1.0 301 Moved\r\nLocation:   \r\n\r\nempty");
  EXPECT_EQ(run("h/a\nh/same\nh/b\n"), 3);
  EXPECT_EQ(read_file(data("text0001.txt")), "moved");
  EXPECT_EQ(read_file(data("text0002.txt")), "empty");
  EXPECT_FALSE(shown("<57>"));
}

// Location counts only with a redirection status. Here it is ignored and no second connection is
// opened.
TEST_F(HttpGetTest, LocationIn200IsIgnored) {
  reply("HTTP/1.0 200 OK\r\nLocation: http://elsewhere/\r\n\r\nbody");
  EXPECT_EQ(run("h/a\n"), 1);
  EXPECT_EQ(fake_net().opened.size(), 1u);
  EXPECT_EQ(entry(0).url, std::string("http://h/a"));
}

TEST_F(HttpGetTest, RedirectLoopStopsAndTheListGoesOn) {
  // The locations alternate between two addresses, so none equals the one just fetched and only
  // the limit on redirections can end the loop.
  for (int i = 0; i < 11; ++i) reply(redirect(i % 2 ? "/b" : "http://h/a"));
  reply(ok_reply("next"));
  EXPECT_EQ(run("h/start\nh/next\n"), 1);
  EXPECT_EQ(times_shown("<57>"), 11);        // ten followed, the eleventh refused
  // The start address, ten followed redirections and the next list line make twelve connections.
  EXPECT_EQ(fake_net().opened.size(), 12u);  // and the next line was tried
  EXPECT_EQ(fake_net().requests[11], "GET /next" + REQUEST_TAIL);
  EXPECT_EQ(fake_net().closes, 12);

  // Ten redirections were used up in the run before. Two more being followed here shows that the
  // count does not carry over.
  fake_net_reset();
  con.clear();
  reply(redirect("/a"));
  reply(redirect("/b"));
  reply(ok_reply("end"));
  EXPECT_EQ(run("h/x\n"), 1);
  EXPECT_EQ(times_shown("<57>"), 2);
}

// The redirection is announced, but no connection is made for it: the two opened are the list's
// own addresses. Taken as a relative path, such a location would have been requested from h.
TEST_F(HttpGetTest, OtherSchemesAreNotFetchedAsPaths) {
  for (const char* location : {"https://h/secure", "ftp://h/file", "mailto:a@b"}) {
    fake_net_reset();
    con.clear();
    reply(redirect(location));
    reply(ok_reply("next"));
    EXPECT_EQ(run("h/a\nh/b\n"), 1) << location;
    EXPECT_TRUE(shown("<57>")) << location;
    EXPECT_EQ(fake_net().opened.size(), 2u) << location;
    EXPECT_EQ(fake_net().requests[1], "GET /b" + REQUEST_TAIL) << location;
    remove(data("index.tbl").c_str());
    remove(data("text0000.htm").c_str());
  }
}

TEST_F(HttpGetTest, LongAddressesOverflowNoField) {
  std::string path(300, 'p');
  reply(ok_reply("a"));
  reply(redirect(std::string(200, 'r')));
  reply(ok_reply("b"));
  EXPECT_EQ(run("h/" + path + "\nlonghost" + std::string(100, 'h') + "/x\n"), 2);
  index_entry first = entry(0);
  EXPECT_EQ(std::strlen(first.url), 128u);
  EXPECT_EQ(std::string(first.url), ("http://h/" + path).substr(0, 128));
  EXPECT_EQ(std::strlen(first.title), 80u);
  EXPECT_EQ(fake_net().requests[0], "GET /" + path.substr(0, 119) + REQUEST_TAIL);
  index_entry second = entry(1);
  EXPECT_EQ(std::strlen(second.url), 128u);
  // The location as received, cut to 127 characters, is the path.
  EXPECT_EQ(fake_net().requests[2], "GET " + std::string(127, 'r') + REQUEST_TAIL);
}

// A kilobyte is 1000 bytes here and the division drops the rest: 100999 gives 100, which does not
// exceed the limit, while 101000 gives 101 and asks. The announced length alone decides, before
// the body is received.
TEST_F(HttpGetTest, SizeQuestion) {
  settings.size_limit_kb = 100;
  set_message(40, "limit %ld");
  struct {
    uint32_t length;
    std::string keys;
    bool asked;
    int stored;
  } cases[] = {
      {100999, "", false, 1},
      {101000, "y", true, 1},
      {101000, "n", true, 0},
      {40000000, "n", true, 0},  // above 32767 kilobytes, still larger
  };
  for (const auto& c : cases) {
    fake_net_reset();
    con.clear();
    con.type(c.keys);
    std::string body(1, 'x');
    reply("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(c.length) + "\r\n\r\nx");
    run("h/a\n");
    EXPECT_EQ(shown("limit 100\n<53>"), c.asked) << c.length;
    if (c.keys == "n") {
      EXPECT_TRUE(shown("\n<71>\n")) << c.length;
    }
    EXPECT_EQ(fake_net().closes, 1);
    remove(data("index.tbl").c_str());
  }
}

// The announced 5000 bytes exceed the free space, so the document is refused and no partial file
// stays behind.
TEST_F(HttpGetTest, NoRoomForTheAnnouncedBody) {
  dsk.free_bytes = 1000;
  reply(ok_reply(std::string(5000, 'x')));
  EXPECT_EQ(run("h/a\n"), 0);
  EXPECT_TRUE(shown("<38>"));
  EXPECT_FALSE(path_exists(data("text0000.htm")));
}

// The connection closes in an orderly way, yet 3000 bytes fall short of the announced 5000. Such a
// body gets no index entry, and the run goes on.
TEST_F(HttpGetTest, BodyShorterThanAnnouncedIsAFailedTransfer) {
  reply("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(3000, 'x'));
  reply(ok_reply("next"));
  EXPECT_EQ(run("h/a\nh/b\n"), 1);
  EXPECT_TRUE(shown("Transfer incomplete (3000 of 5000 bytes).\n"));
  EXPECT_EQ(index_count(), 1);
  EXPECT_EQ(read_file(data("text0000.htm")), "next");
}

TEST_F(HttpGetTest, ExactlyTheAnnouncedLengthIsTheDocument) {
  // The last value makes the transport deliver one byte per read, so the client must stop by its
  // own count after "abc" although more data is waiting.
  fake_net().replies.push_back(
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", false, false, false, 1});
  EXPECT_EQ(run("h/a\n"), 1);
  EXPECT_EQ(read_file(data("text0000.txt")), "abc");
  EXPECT_EQ(entry(0).size, 3u);
  EXPECT_TRUE(shown("\n 3 <54>\n"));
}

TEST_F(HttpGetTest, ProgressBarWithAKnownLength) {
  settings.flags |= OPT_PROGRESS;
  // Reads of 500 bytes bring the 5000 in ten steps, one dot for each. The bar is then erased dot
  // by dot before the size is printed over it.
  fake_net().replies.push_back({ok_reply(std::string(5000, 'x')), false, false, false, 500});
  EXPECT_EQ(run("h/a\n"), 1);
  std::string erase;
  for (int i = 0; i < 10; ++i) erase += "\b \b";
  EXPECT_NE(con.screen.find(".........." + erase + "\r 5000 <54>\r\n"), std::string::npos);
}

TEST_F(HttpGetTest, ByteCounterWithoutALength) {
  settings.flags |= OPT_PROGRESS;
  fake_net().replies.push_back({ok_reply(std::string(5000, 'x'), "", false)});
  EXPECT_EQ(run("h/a\n"), 1);
  // The counter moves in blocks of 2048 bytes: two full ones, then the remaining 904 bring it to
  // 5000. The last 5000 belongs to the result line.
  EXPECT_NE(con.screen.find("\r 2048\r 4096\r 5000\r 5000 <54>\r\n"), std::string::npos);
}

TEST_F(HttpGetTest, HugeHeaderLinesAndNulBytes) {
  std::string body("a\0b\0\0c", 6);
  // The header line is far longer than the client's line buffer. The Content-Type after it must
  // still be found, and the body must start at the right byte with its NULs kept.
  reply("HTTP/1.0 200 OK\r\nX-Long: " + std::string(100000, 'v') +
        "\r\nContent-Type: image/gif\r\n\r\n" + body);
  EXPECT_EQ(run("h/a\n"), 1);
  EXPECT_EQ(read_file(data("img0000.gif")), body);
}

// A document that cannot be entered in the index is deleted again, so no file stays that the index
// does not know.
TEST_F(HttpGetTest, NoRoomForTheIndexEntryDeletesTheDocument) {
  dsk.free_bytes = 200;  // room for the body of 100 bytes, not for 242 more
  reply(ok_reply(std::string(100, 'x')));
  EXPECT_EQ(run("h/a\n"), 0);
  EXPECT_TRUE(shown("<38>"));
  EXPECT_FALSE(path_exists(data("text0000.htm")));
  EXPECT_EQ(index_count(), 0);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// What each failure leaves as the reason the kept list shows.
TEST_F(HttpGetTest, EveryFailureHasAReason) {
  settings.size_limit_kb = 100;
  // Offsets such as 19 + 3 count from the start of the reply: the status line with its blank line
  // takes 19 bytes, so the connection breaks after three bytes of body. The length 4294967296 is
  // one more than 32 bits can hold, and it is refused without asking the size question.
  struct {
    fake_reply reply;
    std::string keys;
    std::string reason;
  } cases[] = {
      {{"", true}, "", "connection refused"},
      {{"", false, true}, "", "host not found"},
      {{"HTTP/1.0 404 Not Found\r\n\r\ngone"}, "", "404 Not Found"},
      {{"HTTP/1.1 503 Busy \x1b[2J\r\n\r\n"}, "", "503 Busy ?[2J"},  // no control byte
      {{""}, "", "no reply"},
      {{"SMTP ready\r\n\r\n"}, "", "not an HTTP reply"},
      {{"HTTP/1.0 200 OK\r\nContent-Length: 101000\r\n\r\nx"}, "n", "size declined (101 KB)"},
      {{"HTTP/1.0 200 OK\r\n\r\n"}, "", "empty body"},
      {{"HTTP/1.0 302 Found\r\n\r\n"}, "", "no Location"},
      {{"HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc"}, "", "transfer incomplete"},
      {{"HTTP/1.0 200 OK\r\n\r\nabcdef", false, false, false, 0, 19 + 3}, "", "connection reset"},
      {{"HTTP/1.0 200 OK\r\nContent-Length: 4294967296\r\n\r\nx"}, "", "too large (4 GiB or more)"},
  };
  for (const auto& c : cases) {
    fake_net_reset();
    con.clear();
    con.type(c.keys);
    fake_net().replies.push_back(c.reply);
    EXPECT_EQ(run("h/a\n"), 0) << c.reason;
    ASSERT_EQ(last_run().lines.size(), 1u) << c.reason;
    // The line is reported without its line end. list_after_run compares this text with the list's
    // own line before it attaches a reason.
    EXPECT_EQ(last_run().lines[0].line, "h/a");
    EXPECT_FALSE(last_run().lines[0].stored);
    EXPECT_EQ(last_run().lines[0].reason, c.reason);
    EXPECT_FALSE(path_exists(data("text0000.txt"))) << c.reason;
    EXPECT_EQ(index_count(), 0) << c.reason;
  }
}

TEST_F(HttpGetTest, RedirectionReasons) {
  for (int i = 0; i < 11; ++i) reply(redirect("/loop"));
  reply(redirect("https://h/secure"));
  EXPECT_EQ(run("h/a\nh/b\n"), 0);
  ASSERT_EQ(last_run().lines.size(), 2u);
  EXPECT_EQ(last_run().lines[0].reason, "too many redirections");
  EXPECT_EQ(last_run().lines[1].reason, "redirected to another scheme");
}

// A header line past the 1023-byte buffer: its tail is no header of its own.
TEST_F(HttpGetTest, TheRestOfAnOverlongHeaderLineIsDropped) {
  std::string pad = "X-Pad: " + std::string(1022 - 7, 'p');
  // The padding fills the buffer with 1022 characters and a NUL. Were the tail read as a header,
  // the length of 3 would cut the body to "abc". The line of 1022 q's fills the buffer exactly,
  // and its line end must not pass for the blank line that ends the header, or the Content-Type
  // would be lost.
  reply("HTTP/1.0 200 OK\r\n" + pad + "Content-Length: 3\r\n" + std::string(1022, 'q') +
        "\r\nContent-Type: text/html\r\n\r\nabcdef");
  EXPECT_EQ(run("h/a\n"), 1);
  EXPECT_EQ(read_file(data("text0000.htm")), "abcdef");  // a line of exactly 1022 ends there
}

TEST_F(HttpGetTest, AnOverlongStatusLineLeavesNoHeaderBehind) {
  // The status line is cut in the same way. If its tail counted as a header, only "ab" would be
  // stored.
  reply("HTTP/1.0 200 OK" + std::string(2000, ' ') + "Content-Length: 2\r\n\r\nabcdef");
  EXPECT_EQ(run("h/a\n"), 1);
  EXPECT_EQ(read_file(data("text0000.txt")), "abcdef");
}

// Without Content-Length the end of the data is the orderly close only.
TEST_F(HttpGetTest, AResetConnectionIsNoDocument) {
  fake_net().replies.push_back(
      {"HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'x'), false, false, false, 0, 19 + 3000});
  reply(ok_reply("next", "text/html", false));
  EXPECT_EQ(run("h/a\nh/b\n"), 1);
  // With no announced length the message gives only the bytes received.
  EXPECT_TRUE(shown("Transfer incomplete (3000 bytes).\n"));
  EXPECT_EQ(index_count(), 1);
  EXPECT_EQ(read_file(data("text0000.htm")), "next");
  EXPECT_FALSE(path_exists(data("text0001.txt")));
  EXPECT_FALSE(path_exists(data("text0000.txt")));
}

// Without Content-Length the size question comes once the body passes the
// limit; declined, nothing of it stays.
TEST_F(HttpGetTest, GrowingPastTheSizeLimitAsksThen) {
  // The question comes when the count first reaches 6 whole kilobytes, above the limit of 5. That
  // is why the reason says 6 KB although the server would send 12000 bytes. After a yes the rest
  // is received as usual.
  settings.size_limit_kb = 5;
  set_message(40, "limit %ld");
  struct {
    std::string keys;
    bool terminal;
    bool stored;
  } cases[] = {{"y", true, true}, {"n", true, false}};
  for (const auto& c : cases) {
    fake_net_reset();
    con.clear();
    con.type(c.keys);
    reply(ok_reply(std::string(12000, 'x'), "text/plain", false));
    EXPECT_EQ(run("h/a\n"), c.stored ? 1 : 0) << c.keys;
    EXPECT_TRUE(shown("limit 5\n<53>" + c.keys + "\n")) << c.keys;
    EXPECT_EQ(path_exists(data("text0000.txt")), c.stored) << c.keys;
    if (c.stored) {
      EXPECT_EQ(read_file(data("text0000.txt")).size(), 12000u);
    } else {
      EXPECT_TRUE(shown("\n<71>\n"));
      EXPECT_EQ(last_run().lines[0].reason, "size declined (6 KB)");
    }
    remove(data("text0000.txt").c_str());
    remove(data("index.tbl").c_str());
  }
}

// Both forms of the question are covered: the first reply announces 6000 bytes, the second passes
// the limit while it grows. Each is answered with n, and the typed y stays in the queue. The small
// third document shows that the run goes on.
TEST_F(HttpGetTest, NobodyToAnswerDeclinesTheSizeQuestion) {
  settings.size_limit_kb = 5;
  set_nobody_answers(true);
  con.type("y");
  reply(ok_reply(std::string(6000, 'x')));
  reply(ok_reply(std::string(9000, 'x'), "text/html", false));
  reply(ok_reply("small"));
  EXPECT_EQ(run("h/a\nh/b\nh/c\n"), 1);
  // The setting is global, so it is put back before the checks and does not reach later tests.
  set_nobody_answers(false);
  EXPECT_EQ(times_shown("<53>n\n\n<71>\n"), 2);
  EXPECT_EQ(con.keys.size(), 1u);  // no key was read
  EXPECT_EQ(last_run().lines[0].reason, "size declined (6 KB)");
  EXPECT_EQ(read_file(data("text0000.htm")), "small");
}

// A body of unknown length stops while the drive keeps its reserve: 1 MB,
// or 1% of a smaller drive.
TEST_F(HttpGetTest, AGrowingBodyLeavesTheReserveFree) {
  set_message(38, "%s short by %ld");
  set_message(72, "the drive");
  struct {
    // Space is checked a block of 2048 bytes at a time, on top of the reserve. With 101,000 free
    // and a reserve of 100,000, the first block lacks 100,000 + 2048 - 101,000 = 1048 bytes. For
    // the drive of 1,000,000,000 bytes 1% would be 10,000,000, so the 1 MB cap applies and gives
    // the same shortfall.
    long long total;
    long long free;
    bool stored;
  } cases[] = {
      {10000000, 100000 + 5000, true},      // reserve 100,000: the body fits
      {10000000, 100000 + 1000, false},     // not even its first block
      {1000000000, 1000000 + 1000, false},  // a large drive keeps 1 MB
      {1000000000, 1000000 + 5000, true},
  };
  for (const auto& c : cases) {
    fake_net_reset();
    con.clear();
    dsk.total_bytes = c.total;
    dsk.free_bytes = c.free;
    reply(ok_reply(std::string(4500, 'x'), "text/plain", false));
    EXPECT_EQ(run("h/a\n"), c.stored ? 1 : 0) << c.free;
    EXPECT_EQ(path_exists(data("text0000.txt")), c.stored) << c.free;
    if (!c.stored) {
      EXPECT_TRUE(shown("the drive short by 1048\n")) << c.free;
      EXPECT_EQ(last_run().lines[0].reason, "disk full");
    }
    remove(data("text0000.txt").c_str());
    remove(data("index.tbl").c_str());
  }
}

TEST_F(HttpGetTest, EscCancelsTheDocumentAndTheRunGoesOn) {
  // Keys are watched during a transfer only when the console is a terminal.
  con.terminal = true;
  set_message(71, "cancelled");
  // The server falls silent after 3000 bytes of the body.
  fake_net().replies.push_back({"HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'x'),
                                false,
                                false,
                                false,
                                0,
                                std::string::npos,
                                19 + 3000});
  reply(ok_reply("next"));
  // The wait discards the x and goes on, then Esc cancels this document only: its partial file is
  // removed and the next address is fetched.
  con.type("x\x1b");
  EXPECT_EQ(run("h/a\nh/b\n"), 1);
  EXPECT_TRUE(shown("\ncancelled\n"));
  EXPECT_TRUE(con.keys.empty());  // the x was not left for a menu
  EXPECT_FALSE(path_exists(data("text0000.txt")));
  EXPECT_EQ(read_file(data("text0000.htm")), "next");
  EXPECT_EQ(index_count(), 1);
  ASSERT_EQ(last_run().lines.size(), 2u);
  EXPECT_EQ(last_run().lines[0].reason, "cancelled");
  EXPECT_FALSE(last_run().ended);
}

// The first Esc cancels a document, the second ends the run. In the first row both are waiting
// during h/a, so h/b is not tried. In the second row h/a is cancelled and the run ends at h/b.
TEST_F(HttpGetTest, ASecondEscEndsTheRun) {
  struct {
    std::string keys;
    int tried;
  } cases[] = {
      {"\x1b\x1b", 1},  // a double press in the first wait
      {"\x1b", 2},      // the second at the next address, before any reply
  };
  con.terminal = true;
  for (const auto& c : cases) {
    fake_net_reset();
    // Passes the keys a scripted reply types on to the console, which lets the second row press
    // Esc at a set moment of the run.
    fake_net().on_typed = [this](const std::string& keys) { con.type(keys); };
    con.keys.clear();
    fake_reply stalled{"HTTP/1.0 200 OK\r\n\r\nabc"};
    stalled.stall_at = 19 + 2;
    fake_net().replies.push_back(stalled);
    fake_reply silent;
    silent.stall_open = true;
    // Typed while the second address is being opened, well after the
    // moment in which it would count as a double press.
    if (c.tried == 2) silent.typed = "\x1b";
    fake_net().replies.push_back(silent);
    reply(ok_reply("never"));
    con.type(c.keys);
    EXPECT_EQ(run("h/a\nh/b\nh/c\n"), 0);
    EXPECT_TRUE(last_run().ended) << c.tried;
    // Addresses the run did not reach are missing from the report. list_after_run then finds no
    // outcome for them and keeps them without a reason.
    EXPECT_EQ(int(last_run().lines.size()), c.tried);
  }
}

TEST_F(HttpGetTest, WithoutATerminalKeysAreLeftAlone) {
  fake_reply stalled{"HTTP/1.0 200 OK\r\n\r\nabc"};
  stalled.stall_at = 19 + 2;
  fake_net().replies.push_back(stalled);
  // Without a terminal the Esc is neither read nor obeyed. The stalled transfer ends by its
  // timeout, and both keys stay in the queue.
  con.type("\x1bq");
  EXPECT_EQ(run("h/a\n"), 0);
  EXPECT_EQ(con.keys.size(), 2u);
  EXPECT_EQ(last_run().lines[0].reason, "timed out");
}

}  // namespace
}  // namespace velk
