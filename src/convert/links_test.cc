// Tests of the link record layout, the head scan, link extraction, address
// resolution and the queueing of picked links.
#include "convert/links.h"

#include <cstring>
#include <vector>

#include "convert/tags.h"
#include "index/index_test_support.h"
#include "retrieval/url.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "testing/fakes.h"
// After fakes.h: config.h's temp_dir hides the class of the same name.
#include "shell/config.h"

namespace velk {
namespace {

// Runs the link code on files in a test home directory, with a scripted console and disk. The
// tests climb from the record's bytes through head scan, address resolution and extraction to
// picking, queueing and the whole chain over an index. encoded and read_links translate between
// rows and record bytes for the later groups. con holds the keys a test types and the text
// printed, dsk.free_bytes sets the space that the disk checks see, and retr_lst is read back to
// judge what was queued.
TEST(LinkRecordCoding, FieldsAtTheirOffsets) {
  link_record r;
  r.kind = LINK_MAP;
  std::strcpy(r.label, "Map");
  std::strcpy(r.url, "http://h/x");
  uint8_t raw[LINK_RECORD_SIZE];
  // The fill would show through at a byte that encoding leaves unwritten.
  std::memset(raw, 0xAA, sizeof raw);
  encode_link_record(r, raw);
  std::string b(reinterpret_cast<char*>(raw), sizeof raw);
  EXPECT_EQ(b.substr(0, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(b.substr(2, 4), std::string("Map\0", 4));
  EXPECT_EQ(b.substr(6, 77), std::string(77, '\0'));
  EXPECT_EQ(b.substr(83, 11), std::string("http://h/x\0", 11));
  EXPECT_EQ(b.substr(94), std::string(212 - 94, '\0'));

  // Offset 82 is the last of the label's 81 bytes. Decoding puts a NUL over it, so a full label
  // can't run on into the url.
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
    // Filled in beforehand to prove that a successful scan clears the caller's record: an untitled
    // document must give an empty label.
    std::strcpy(r.label, "stale");
    EXPECT_EQ(head_scan(home("doc.htm").c_str(), r), 1);
    return r;
  }
};

// Collection begins at <html> or <head>, so "Before" joins the title, while a title with neither
// tag in front stays empty. A title after </head> comes too late, one inside a comment is not a
// tag, and 100 letters are cut to the 80 that a label holds.
TEST_F(HeadScanTest, TitleAndBase) {
  // The two cases with \x82 hold a lead byte without a trail byte. It is dropped, and the byte
  // after it keeps its meaning: the line feed is removed as a line feed, the '<' opens </title>,
  // and the '>' still ends the base tag with the address b.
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

TEST_F(HeadScanTest, ShiftJisTitleKeepsItsCharacters) {
  // The trail byte 0x5c is also the ASCII backslash and must stay with its lead byte 0x83. The
  // space after <title> goes because it starts a line; the one before x is kept.
  link_record r = scan("<html><title> \x83\x5c\x82\xa0 x</title>");
  EXPECT_EQ(std::string(r.label), "\x83\x5c\x82\xa0 x");
}

TEST_F(HeadScanTest, AMissingDocumentReports) {
  link_record r;
  std::strcpy(r.label, "kept");
  // The open fails before the record is cleared, so the label set above must survive.
  EXPECT_EQ(head_scan(home("none.htm").c_str(), r), 0);
  EXPECT_STREQ(r.label, "kept");
  EXPECT_NE(con.text().find("File Error: Can't open < " + home("none.htm") + " >"),
            std::string::npos);
}


TEST(UrlResolve, Cases) {
  struct {
    const char* relative;
    const char* base;
    const char* result;  // nullptr: cannot be resolved
  } cases[] = {
      {"y.html", "http://h/d/x.html", "http://h/d/y.html"},
      {"../z.html", "http://h/d/x.html", "http://h/z.html"},
      {"/a/./b", "http://h/d/x.html", "http://h/a/b"},
      {"y", "http://h:81/d/", "http://h:81/d/y"},
      {"y", "http://h/d", "http://h/d/y"},
      {"../y", "http://h/x.html", nullptr},
      {"../../y", "http://h/x.html", nullptr},
      {"../../y", "http://h/a/b/c.html", "http://h/y"},
      {"./y", "http://h/d/x.html", "http://h/d/y"},
      {"y.html#part", "http://h/d/x.html#top", "http://h/d/y.html#part"},
      {"/abs", "http://h:8080/d/x.html", "http://h:8080/abs"},
      {"y", "http://h", "http://h/y"},
      {"y", "http://h:80/d/x.html", "http://h/d/y"},
      {"ftp://f/g", "http://h/d/", "http://h/d/ftp://f/g"},
      {"a/b/../c", "http://h/d/", "http://h/d/a/c"},
      {"y", "http://h/", "http://h/y"},
  };
  for (const auto& c : cases) {
    char result[130] = "untouched";
    int r = url_resolve(c.relative, c.base, result);
    // For a refused address only the return value is checked, not what the buffer holds.
    if (c.result) {
      EXPECT_EQ(r, 1) << c.relative << " " << c.base;
      EXPECT_STREQ(result, c.result) << c.relative << " " << c.base;
    } else {
      EXPECT_EQ(r, 0) << c.relative << " " << c.base;
    }
  }
}

TEST(UrlResolve, AnAddressTooLongForTheListIsRefused) {
  std::string relative(119, 'y');
  char result[130];
  EXPECT_EQ(url_resolve(relative.c_str(), "http://host/dir/x.html", result), 0);
  EXPECT_EQ(url_resolve(relative.c_str(), "http://h/", result), 1);
  EXPECT_EQ(std::string(result), "http://h/" + relative);
}

std::string encoded(int kind, const std::string& label, const std::string& url) {
  link_record r;
  r.kind = uint16_t(kind);
  // Copying stops one byte short of each field, whose last byte is still zero from the
  // initializer, so longer texts are cut and stay terminated.
  std::strncpy(r.label, label.c_str(), 80);
  std::strncpy(r.url, url.c_str(), 128);
  uint8_t raw[LINK_RECORD_SIZE];
  encode_link_record(r, raw);
  return std::string(reinterpret_cast<char*>(raw), sizeof raw);
}

struct link_row {
  int kind;
  std::string label;
  std::string url;
  // Comparing whole rows lets a test check a complete link file, order included, with one
  // EXPECT_EQ.
  bool operator==(const link_row&) const = default;
};

// GoogleTest prints rows through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& out, const link_row& r) {
  return out << "{" << r.kind << ", \"" << r.label << "\", \"" << r.url << "\"}";
}

std::vector<link_row> read_links(const std::string& path) {
  std::string bytes = read_file(path);
  std::vector<link_row> out;
  // Steps in whole records; a shorter tail would yield no row.
  for (size_t at = 0; at + LINK_RECORD_SIZE <= bytes.size(); at += LINK_RECORD_SIZE) {
    link_record r;
    decode_link_record(reinterpret_cast<const uint8_t*>(bytes.data() + at), r);
    out.push_back({r.kind, r.label, r.url});
  }
  return out;
}

class LinkExtractTest : public velk_test {
 protected:
  std::vector<link_row> extract(const std::string& html) {
    write_file(home("doc.htm"), html);
    // link_extract appends, so without this the records of the case before would come first.
    std::remove(home("ref.000").c_str());
    EXPECT_EQ(link_extract_all(home("doc.htm").c_str(), home("ref.000").c_str()), 1);
    return read_links(home("ref.000"));
  }
};

// The order comes from the three passes, not from the document: the image stands first in the text
// but last in the file. The anchor after </body> is absent because that end tag stops each pass.
TEST_F(LinkExtractTest, AnchorsThenAreasThenImages) {
  auto links = extract(
      "<html><body><img src=top.gif alt=Top>\n"
      "<a href=\"one.html\">One</a> <area href=map1.html alt=North>\n"
      "<a href=\"mailto:me@h?subject=hi\">Mail me</a>\n"
      "<area href=map2.html><a href=two.html#p>  Two\n   lines </a></body>"
      "<a href=after.html>After</a>");
  // "Twolines " shows the text rules: the leading spaces, the line feed and the indent are gone,
  // while the space before </a> stays. An address keeps its fragment here, since it is cut only at
  // queueing.
  std::vector<link_row> expected = {
      {LINK_HREF, "One", "one.html"},
      {LINK_MAIL, "Mail me", "mailto:me@h?subject=hi"},
      {LINK_HREF, "Twolines ", "two.html#p"},
      {LINK_MAP, "North", "map1.html"},
      {LINK_MAP, "map2.html", "map2.html"},
      {LINK_IMG, "Top", "top.gif"},
  };
  EXPECT_EQ(links, expected);
}

// An image inside an anchor yields two records, one from the anchor pass and one from the image
// pass. Without text the anchor takes "<IMG> " and the alt text, with 80 letters cut to 74 to make
// room for the prefix; without alt text it takes its address. Anchors and areas whose address is
// empty or starts with '#' yield nothing, but an image without src is still recorded.
TEST_F(LinkExtractTest, Labels) {
  struct {
    std::string html;
    std::vector<link_row> links;
  } cases[] = {
      {"<a href=m.html><img alt=Map src=m.gif></a>",
       {{LINK_HREF, "<IMG> Map", "m.html"}, {LINK_IMG, "Map", "m.gif"}}},
      {"<a href=m.html><img src=m.gif></a>", {{LINK_HREF, "m.html", "m.html"}, {LINK_IMG, "m.gif", "m.gif"}}},
      {"<a href=m.html><img src=m.gif alt=\"" + std::string(80, 'p') + "\"></a>",
       {{LINK_HREF, "<IMG> " + std::string(74, 'p'), "m.html"}, {LINK_IMG, std::string(80, 'p'), "m.gif"}}},
      {"<a href=a.html>a &amp; b</a>", {{LINK_HREF, "a & b", "a.html"}}},
      {"<a href=a.html>" + std::string(100, 'w') + "</a>", {{LINK_HREF, std::string(80, 'w'), "a.html"}}},
      {"<a href=\"#top\">Top</a><a href=\"\">none</a><a name=x>x</a><area href=#m><area alt=e>", {}},
      {"<img alt=nothing>", {{LINK_IMG, "nothing", ""}}},
      {"<img>", {{LINK_IMG, "", ""}}},
      {"<!-- <a href=c.html>c</a> --><a href=d.html>d</a>", {{LINK_HREF, "d", "d.html"}}},
      {"<A HREF=\"up.html\">Up</A>", {{LINK_HREF, "Up", "up.html"}}},
      {"<a href=x.html>\x82\xa0\x83\x5c</a>", {{LINK_HREF, "\x82\xa0\x83\x5c", "x.html"}}},
      {"<a href=HTTP://H/X>X</a><a href=MailTo:a@b>m</a>", {{LINK_HREF, "X", "HTTP://H/X"}, {LINK_MAIL, "m", "MailTo:a@b"}}},
      // A lead byte without a valid second byte is dropped and never takes
      // the line feed, '<' or '>' after it.
      {"<a href=a.html>A\x82\nB</a>", {{LINK_HREF, "AB", "a.html"}}},
      {"<a href=a.html>A\x82</a><a href=b.html>B</a>", {{LINK_HREF, "A", "a.html"}, {LINK_HREF, "B", "b.html"}}},
      {"<a href=a.html\x82>A</a>", {{LINK_HREF, "A", "a.html"}}},
      {"<a href=\"a\x82\n.html\">A\x1b\x7f</a>", {{LINK_HREF, "A", "a.html"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(extract(c.html), c.links) << c.html;
}

TEST_F(LinkExtractTest, RecordsAreWholeAndZeroFilled) {
  extract("<a href=a.html>A</a>");
  // Compares the entire file, so stray bytes behind the texts or a second record would fail the
  // test.
  EXPECT_EQ(read_file(home("ref.000")), encoded(LINK_HREF, "A", "a.html"));
}

TEST_F(LinkExtractTest, AFullDiskEndsThePass) {
  // Less than the 212 bytes of one record, so each pass ends at its first link. That is not a
  // failure: the result is still 1 and the file stays empty.
  dsk.free_bytes = 100;
  write_file(home("doc.htm"), "<a href=a.html>A</a><area href=b><img src=c>");
  EXPECT_EQ(link_extract_all(home("doc.htm").c_str(), home("ref.000").c_str()), 1);
  EXPECT_EQ(file_size(home("ref.000").c_str()), 0u);
}

TEST_F(LinkExtractTest, AMissingDocumentFails) {
  EXPECT_EQ(link_extract_all(home("none.htm").c_str(), home("ref.000").c_str()), 0);
  EXPECT_NE(con.text().find("File Error: Can't open < " + home("none.htm") + " >"), std::string::npos);
  write_file(home("doc.htm"), "<a href=a>a</a>");
  // The document opens this time, but the link file lies in a directory that does not exist, which
  // leads to the second error message.
  EXPECT_EQ(link_extract(home("doc.htm").c_str(), home("no/such/ref").c_str(), TAG_A), 0);
  EXPECT_NE(con.text().find("File Error: Can't create < " + home("no/such/ref") + " >"), std::string::npos);
}

// Feeds link_choose a link file built from rows and a string of keys. The messages are set to
// short texts so that the tests can look for them in the console output, and config.rc supplies
// the template for mail drafts.
class LinkChooseTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    set_message(55, "listed: %s");
    set_message(56, "; list");
    set_message(66, "added %d");
    set_message(87, "no links");
    set_message(88, "draft for %s");
    write_file(home("rc/config.rc"), "*draft\nTo:\nSubject:\n");
  }
  void links(const std::vector<link_row>& rows) {
    std::string bytes;
    for (const auto& r : rows) bytes += encoded(r.kind, r.label, r.url);
    write_file(home("ref.000"), bytes);
  }
  int choose(const std::string& keys, const char* base = "http://h/d/x.html", const char* title = "Doc") {
    // Output and keys of an earlier call are cleared, so a test that calls this twice sees only
    // the latest run.
    con.clear();
    con.keys.clear();
    con.type(keys);
    int r = link_choose(home("ref.000").c_str(), base, title);
    // Keys left over would mean that the picker ended sooner than the test expects.
    EXPECT_TRUE(con.keys.empty()) << keys;
    return r;
  }
};

TEST_F(LinkChooseTest, PickedLinksAreResolvedAndQueued) {
  links({{LINK_HREF, "Y", "y.html#part"},
         {LINK_HREF, "Up", "../z.html"},
         {LINK_HREF, "Abs", "HTTP://Other/a.html#x"},
         {LINK_IMG, "Pic", "/i/./p.gif"}});
  // The '*' marks all four links and Return accepts them.
  EXPECT_EQ(choose("*\r"), 4);
  EXPECT_EQ(read_file(home("retr_lst")),
            "; list\r\n\r\n"
            ";Doc\r\n;Y\r\nhttp://h/d/y.html\r\n\r\n"
            ";Doc\r\n;Up\r\nhttp://h/z.html\r\n\r\n"
            ";Doc\r\n;Abs\r\nHTTP://Other/a.html\r\n\r\n"
            ";Doc\r\n;Pic\r\nhttp://h/i/p.gif\r\n\r\n");
  EXPECT_NE(con.text().find("\nadded 4\n"), std::string::npos);
}

TEST_F(LinkChooseTest, OnlyMarkedLinksAndNoTitleLineForAnEmptyTitle) {
  links({{LINK_HREF, "A", "a"}, {LINK_HREF, "B", "b"}, {LINK_HREF, "C", "c"}});
  // A list that already has content is not created anew, so this line must stay in front and no ";
  // list" may appear.
  write_file(home("retr_lst"), "; mine\r\n");
  EXPECT_EQ(choose("2\r", "http://h/", ""), 1);
  EXPECT_EQ(read_file(home("retr_lst")), "; mine\r\n;B\r\nhttp://h/b\r\n\r\n");
}

TEST_F(LinkChooseTest, AnAddressAlreadyListedIsNotQueuedAgain) {
  links({{LINK_HREF, "Y", "y.html#one"}});
  EXPECT_EQ(choose("1\r"), 1);
  std::string list = read_file(home("retr_lst"));
  EXPECT_EQ(choose("1\r"), 0);
  EXPECT_EQ(read_file(home("retr_lst")), list);
  EXPECT_NE(con.text().find("listed: http://h/d/y.html\n"), std::string::npos);
  EXPECT_EQ(con.text().find("added"), std::string::npos);

  // The match ignores case and the fragment of the listed address, and the message shows the
  // address as the list has it.
  write_file(home("retr_lst"), "HTTP://H/D/Y.HTML#other\r\n");
  EXPECT_EQ(choose("1\r"), 0);
  EXPECT_NE(con.text().find("listed: HTTP://H/D/Y.HTML#other\n"), std::string::npos);
}

TEST_F(LinkChooseTest, UnresolvableAddressesAreSkippedSilently) {
  links({{LINK_HREF, "A", "../y"}, {LINK_HREF, "B", "../../y"}, {LINK_HREF, "C", "ok"}});
  EXPECT_EQ(choose("*\r", "http://h/x.html"), 1);
  EXPECT_EQ(read_file(home("retr_lst")), "; list\r\n\r\n;Doc\r\n;C\r\nhttp://h/ok\r\n\r\n");
}

TEST_F(LinkChooseTest, AMailLinkWritesADraftAndQueuesNothing) {
  links({{LINK_MAIL, "Mail", "mailto:me@h?subject=x"}});
  // Drafts are not counted, so one mail link gives 0. The list is created all the same, because
  // that happens before the links are looked at.
  EXPECT_EQ(choose("1\r"), 0);
  EXPECT_EQ(read_file(home("tmp/draft.000")), "To: me@h?subject=x\r\nSubject: Doc\r\n\r\n");
  EXPECT_EQ(read_file(home("retr_lst")), "; list\r\n\r\n");
  EXPECT_NE(con.text().find("draft for me@h?subject=x\n"), std::string::npos);
  EXPECT_EQ(con.text().find("added"), std::string::npos);

  // A mail link does not end the loop: the link after it is queued and counted, and the second
  // draft gets the next free number.
  links({{LINK_MAIL, "Mail", "mailto:a@b"}, {LINK_HREF, "Y", "y"}});
  EXPECT_EQ(choose("*\r"), 1);
  EXPECT_TRUE(path_exists(home("tmp/draft.001")));
  EXPECT_NE(con.text().find("added 1\n"), std::string::npos);
}

TEST_F(LinkChooseTest, NoLinksAndCancel) {
  write_file(home("ref.000"), "");
  // No keys are typed, since an empty link file returns before the picker opens.
  EXPECT_EQ(choose(""), 0);
  EXPECT_EQ(con.text(), "no links\n\n");
  links({{LINK_HREF, "A", "a"}});
  EXPECT_EQ(choose("1/\x1b"), 0);
  // Cancelling returns before the list is created, so the file must not exist.
  EXPECT_FALSE(path_exists(home("retr_lst")));
}

TEST_F(LinkChooseTest, AFullDiskStopsTheQueueing) {
  links({{LINK_HREF, "A", "a"}, {LINK_HREF, "B", "b"}});
  write_file(home("retr_lst"), "; mine\r\n");
  // Too little for the 212 bytes asked for before each entry, so the loop stops at the first link
  // and the list keeps its old content.
  dsk.free_bytes = 100;
  EXPECT_EQ(choose("*\r"), 0);
  EXPECT_EQ(read_file(home("retr_lst")), "; mine\r\n");
}

class FollowLinksTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    set_message(56, "; list");
    set_message(66, "added %d");
    set_message(80, "not html: %d");
  }
  // Stores one document and returns its entry.
  index_entry stored(const std::string& title, int doc_type, const std::string& url, const std::string& body) {
    index_entry e = test_entry(title, doc_type);
    std::strcpy(e.url, url.c_str());
    char full[PATH_SIZE];
    // e.file_name takes part here because follow_links later joins it to current_data_dir to find
    // the document.
    EXPECT_TRUE(doc_file_name(full, e.file_name, current_data_dir, doc_type, ""));
    write_file(full, body);
    return e;
  }
  // Names the temporary files still present; an empty result shows that copies and link files were
  // discarded.
  std::vector<std::string> temp_files() {
    std::vector<std::string> out;
    for (const char* name : {"temp.000", "temp.001", "ref.000", "ref.001"})
      if (path_exists(home(std::string("tmp/") + name))) out.push_back(name);
    return out;
  }
};

TEST_F(FollowLinksTest, MarkedHtmlDocumentsOnly) {
  std::vector<index_entry> entries;
  entries.push_back(stored("text", DOC_PLAIN, "http://h/t.txt", "<a href=t.html>t</a>"));
  entries.push_back(stored("page", DOC_HTML, "http://h/d/p.html", "<html><title>P</title><a href=q.html>Q</a>"));
  entries.push_back(stored("based", DOC_HTML, "http://h/e/b.html",
                           "<html><head><base href=\"http://base:81/z/\"></head><a href=r.html>R</a>"));
  entries.push_back(stored("unmarked", DOC_HTML, "http://h/u.html", "<a href=u2.html>U</a>"));
  write_index(data("index.tbl"), entries);
  std::vector<char> marks(4, 0);
  // The fourth entry stays unmarked. Were it followed too, it would open a third picker, for which
  // no keys are typed.
  marks[0] = marks[1] = marks[2] = '*';
  // One "1" and Return for each of the two HTML documents; the plain text one is turned down
  // before a picker opens.
  con.type("1\r1\r");
  EXPECT_EQ(follow_links(marks.data()), 2);
  // The message counts from 1, so this is the entry at index 0.
  EXPECT_NE(con.text().find("not html: 1\n"), std::string::npos);
  // The second document resolves against its base tag, port 81 included, and not against the
  // address in its index entry.
  EXPECT_EQ(read_file(home("retr_lst")),
            "; list\r\n\r\n;page\r\n;Q\r\nhttp://h/d/q.html\r\n\r\n"
            ";based\r\n;R\r\nhttp://base:81/z/r.html\r\n\r\n");
  EXPECT_EQ(temp_files(), std::vector<std::string>{});
  EXPECT_TRUE(con.keys.empty());
}

TEST_F(FollowLinksTest, ADocumentWithoutLinksSaysSo) {
  set_message(87, "no links");
  // A title but no anchor, area or image, so the link file holds no record and no key is needed.
  write_index(data("index.tbl"), {stored("page", DOC_HTML, "http://h/p.html", "<html><title>P</title>text")});
  std::vector<char> marks(1, '*');
  EXPECT_EQ(follow_links(marks.data()), 0);
  EXPECT_NE(con.text().find("no links\n\n"), std::string::npos);
  EXPECT_EQ(temp_files(), std::vector<std::string>{});
}

TEST_F(FollowLinksTest, AMissingDocumentIsPassedOver) {
  index_entry gone = stored("gone", DOC_HTML, "http://h/g.html", "");
  // The index entry remains while its file is gone, so copying fails and follow_links goes on to
  // the next entry.
  std::remove((std::string(current_data_dir) + gone.file_name).c_str());
  write_index(data("index.tbl"),
              {gone, stored("page", DOC_HTML, "http://h/p.html", "<a href=q.html>Q</a>")});
  std::vector<char> marks(2, '*');
  // Keys for a single picker: the missing document never reaches one.
  con.type("1\r");
  EXPECT_EQ(follow_links(marks.data()), 1);
  EXPECT_EQ(temp_files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velk
