// Tests of link extraction: order, labels, record bytes, a full disk.
#include "convert/link_extract.h"

#include <cstring>
#include <vector>

#include "convert/link_test_support.h"
#include "convert/tags.h"
#include "shell/file_util.h"
#include "testing/fakes.h"
// After fakes.h: config.h's temp_dir hides the class of the same name.
#include "shell/config.h"

namespace velk {
namespace {

// Feeds small HTML documents through link extraction and compares the records written with the
// expected rows. The extract() helper writes the document, removes the old link file and reads the
// new records back; the removal matters because extraction appends. The last tests call the
// extraction functions directly, as they need a full disk or a file that cannot be opened.
class LinkExtractTest : public velk_test {
 protected:
  std::vector<link_row> extract(const std::string& html) {
    write_file(home("doc.htm"), html);
    std::remove(home("ref.000").c_str());
    EXPECT_EQ(link_extract_all(home("doc.htm").c_str(), home("ref.000").c_str()), 1);
    return read_links(home("ref.000"));
  }
};

TEST_F(LinkExtractTest, AnchorsThenAreasThenImages) {
  // The rows come grouped by pass, not in document order: top.gif is first in the page and last in
  // the list. The anchor after the body's end tag is missing because that tag ends the pass. In
  // the label "Twolines " the line feed and the blanks around it are gone, but the blank at the
  // end stays.
  auto links = extract(
      "<html><body><img src=top.gif alt=Top>\n"
      "<a href=\"one.html\">One</a> <area href=map1.html alt=North>\n"
      "<a href=\"mailto:me@h?subject=hi\">Mail me</a>\n"
      "<area href=map2.html><a href=two.html#p>  Two\n   lines </a></body>"
      "<a href=after.html>After</a>");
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

TEST_F(LinkExtractTest, Labels) {
  // A linked image gives two rows, one from the anchor pass and one from the image pass. With 80
  // characters of alt text the image keeps them all, while the link's label holds the 6-character
  // prefix and 74 of them. Anchors and areas with an empty address or a bare fragment give no row,
  // but an image without a source does. A commented-out tag is ignored, and the text on both sides
  // of the comment joins into one label.
  struct {
    std::string html;
    std::vector<link_row> links;
  } cases[] = {
      {"<a href=m.html><img alt=Map src=m.gif></a>",
       {{LINK_HREF, "<IMG> Map", "m.html"}, {LINK_IMG, "Map", "m.gif"}}},
      {"<a href=m.html><img src=m.gif></a>",
       {{LINK_HREF, "m.html", "m.html"}, {LINK_IMG, "m.gif", "m.gif"}}},
      {"<a href=m.html><img src=m.gif alt=\"" + std::string(80, 'p') + "\"></a>",
       {{LINK_HREF, "<IMG> " + std::string(74, 'p'), "m.html"},
        {LINK_IMG, std::string(80, 'p'), "m.gif"}}},
      {"<a href=a.html>a &amp; b</a>", {{LINK_HREF, "a & b", "a.html"}}},
      {"<a href=a.html>" + std::string(100, 'w') + "</a>",
       {{LINK_HREF, std::string(80, 'w'), "a.html"}}},
      {"<a href=\"#top\">Top</a><a href=\"\">none</a><a name=x>x</a><area href=#m><area alt=e>",
       {}},
      {"<img alt=nothing>", {{LINK_IMG, "nothing", ""}}},
      {"<img>", {{LINK_IMG, "", ""}}},
      {"<!-- <a href=c.html>c</a> --><a href=d.html>d</a>", {{LINK_HREF, "d", "d.html"}}},
      {"<a href=c.html>x<!-- <a href=h> -->y</a>", {{LINK_HREF, "xy", "c.html"}}},
      {"<A HREF=\"up.html\">Up</A>", {{LINK_HREF, "Up", "up.html"}}},
      {"<a href=x.html>\x82\xa0\x83\x5c</a>", {{LINK_HREF, "\x82\xa0\x83\x5c", "x.html"}}},
      {"<a href=HTTP://H/X>X</a><a href=MailTo:a@b>m</a>",
       {{LINK_HREF, "X", "HTTP://H/X"}, {LINK_MAIL, "m", "MailTo:a@b"}}},
      // A lead byte without a valid second byte is dropped and never takes
      // the line feed, '<' or '>' after it; no control byte is recorded.
      {"<a href=a.html>A\x82\nB</a>", {{LINK_HREF, "AB", "a.html"}}},
      {"<a href=a.html>A\x82</a><a href=b.html>B</a>",
       {{LINK_HREF, "A", "a.html"}, {LINK_HREF, "B", "b.html"}}},
      {"<a href=a.html\x82>A</a>", {{LINK_HREF, "A", "a.html"}}},
      {"<a href=\"a\x82\n.html\">A\x1b\x7f</a>", {{LINK_HREF, "A", "a.html"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(extract(c.html), c.links) << c.html;
}

TEST_F(LinkExtractTest, RecordsAreWholeAndZeroFilled) {
  extract("<a href=a.html>A</a>");
  // Compares the raw file, so stray bytes behind the short texts would show up, which the decoded
  // rows could hide.
  EXPECT_EQ(read_file(home("ref.000")), encoded(LINK_HREF, "A", "a.html"));
}

TEST_F(LinkExtractTest, AFullDiskEndsThePass) {
  dsk.free_bytes = 100;
  write_file(home("doc.htm"), "<a href=a.html>A</a><area href=b><img src=c>");
  // Running out of space is no failure for the caller: the result stays 1, and the link file is
  // created but holds no record.
  EXPECT_EQ(link_extract_all(home("doc.htm").c_str(), home("ref.000").c_str()), 1);
  EXPECT_EQ(file_size(home("ref.000").c_str()), 0u);
}

TEST_F(LinkExtractTest, AMissingDocumentFails) {
  EXPECT_EQ(link_extract_all(home("none.htm").c_str(), home("ref.000").c_str()), 0);
  EXPECT_NE(con.text().find("File Error: Can't open < " + home("none.htm") + " >"),
            std::string::npos);
  write_file(home("doc.htm"), "<a href=a>a</a>");
  // The document exists this time, so the failure must come from the link file, whose directory
  // was never made.
  EXPECT_EQ(link_extract(home("doc.htm").c_str(), home("no/such/ref").c_str(), TAG_A), 0);
  EXPECT_NE(con.text().find("File Error: Can't create < " + home("no/such/ref") + " >"),
            std::string::npos);
}

}  // namespace
}  // namespace velk
