#include "convert/html_to_text.h"
#include "convert/html_scan.h"
#include "convert/html_to_text_layout.h"
#include "convert/kanji_code_scan.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "convert/tags.h"
#include "platform/file.h"
#include "shell/config.h"
#include "testing/fakes.h"

namespace velk {
namespace {

std::string blanks(int n) { return std::string(size_t(n), ' '); }
std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

class HtmlToText : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    saved_alignment = ALIGN_NOLF;
    set_message(179, "*");
    set_message(180, "+");
    set_message(181, "o");
    set_message(182, "-");
    set_message(183, "#");
  }
  // The converted text with each CR LF shown as "\n"; a bare LF fails.
  std::string text(const std::string& html) {
    write_file(root / "in.htm", html);
    std::remove((root / "out.txt").c_str());
    EXPECT_EQ(1, html_to_text((root / "in.htm").c_str(), (root / "out.txt").c_str()));
    std::string raw = read_file(root / "out.txt");
    std::string shown;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
        shown += '\n';
        ++i;
      } else {
        EXPECT_NE('\n', raw[i]) << "bare LF at " << i;
        shown += raw[i];
      }
    }
    return shown;
  }
  struct example {
    const char* what;
    std::string html;
    std::string text;
  };
  void check(const std::vector<example>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.text, text(c.html)) << c.what;
  }
};

// A tag taken as inert changes nothing its handler could: the pending
// line, the output, the format, the list, the mode; and its handler gives
// back its number. Over lines, lists and modes of every kind, with
// attributes the handlers of other tags read.
TEST_F(HtmlToText, InertTagsChangeNothing) {
  int inert = 0;
  for (int tag = -1; tag <= TAG_AREA; ++tag) {
    for (bool end : {false, true}) {
      if (!tag_is_inert(tag, end)) continue;
      ++inert;
      for (int state = 0; state < 8; ++state) {
        pending_line line;
        if (state & 1) {
          std::strcpy(line.text, "some words");
          line.length = 10;
        }
        text_format format;
        format.align = int16_t(state & 2 ? ALIGN_CENTER : ALIGN_LEFT);
        list_state list;
        list.marker = int16_t(state & 4 ? MARK_ITEM : MARK_LIST);
        list.kind = int16_t(state & 4 ? LIST_BULLET : LIST_ORDERED);
        uint16_t mode = state & 2 ? uint16_t(MODE_TEXT | MODE_ANCHOR | MODE_LIST | MODE_PRE) : 0;
        const pending_line line_before = line;
        const text_format format_before = format;
        const list_state list_before = list;
        const uint16_t mode_before = mode;
        char text[TAG_TEXT_SIZE] = {};
        std::string tag_text = std::string(tag >= 0 ? TAG_NAMES[tag] : "blink") +
                               " align=center width=50% alt=x value=3 type=A href=#h name=n";
        std::strcpy(text, tag_text.c_str());
        std::string path = root / "out.txt";
        file f;
        ASSERT_TRUE(f.open(path.c_str(), "wb"));
        int r;
        {
          text_output out(&f);
          r = end ? end_tag(text, line, out, format, list, mode, tag)
                  : start_tag(text, line, out, format, list, mode, tag);
        }
        f.close();
        std::string what = tag_text + (end ? " end" : " start") + " state " + std::to_string(state);
        EXPECT_EQ(tag, r) << what;
        EXPECT_EQ("", read_file(path)) << what;
        EXPECT_EQ(line_before.length, line.length) << what;
        EXPECT_STREQ(line_before.text, line.text) << what;
        EXPECT_EQ(format_before.indent, format.indent) << what;
        EXPECT_EQ(format_before.align, format.align) << what;
        EXPECT_EQ(format_before.width, format.width) << what;
        EXPECT_EQ(list_before.kind, list.kind) << what;
        EXPECT_EQ(list_before.counter, list.counter) << what;
        EXPECT_EQ(list_before.style, list.style) << what;
        EXPECT_EQ(list_before.marker, list.marker) << what;
        EXPECT_EQ(list_before.depth, list.depth) << what;
        EXPECT_EQ(mode_before, mode) << what;
      }
    }
  }
  EXPECT_EQ(16, inert);  // unknown names both ways, base, th and td started, eleven ended
}

TEST_F(HtmlToText, Anchors) {
  check({
      {"bracketed", "<body><a href=x.html>Next</a>!", "[Next]!\n\n"},
      {"named", "<body><a name=top></a>", "[#top:]\n\n"},
      {"in-page", "<body><a href=#s2>Two</a>", "[#s2:Two]\n\n"},
      {"name wins", "<body><a href=#s2 name=n>x</a>", "[#n:x]\n\n"},
      {"end without start", "<body>a</a>b", "ab\n\n"},
  });
  // An in-page link is told by the first byte of the value as copied:
  // after a quote, and after the line ends the copy drops.
  check({
      {"quoted", "<body><a href=\"#s2\">Two</a>", "[#s2:Two]\n\n"},
      {"after LF", "<body><a href=\"\n#s2\">Two</a>", "[#s2:Two]\n\n"},
      {"after CR LF", "<body><a href=\"\r\n#s2\">Two</a>", "[#s2:Two]\n\n"},
      {"after two LFs", "<body><a href=\"\n\n#s2\">Two</a>", "[#s2:Two]\n\n"},
      {"only '#'", "<body><a href=\"#\">Two</a>", "[#:Two]\n\n"},
      {"empty", "<body><a href=\"\">Two</a>", "[Two]\n\n"},
      {"blank first", "<body><a href=\" #s2\">Two</a>", "[Two]\n\n"},
      {"only LF", "<body><a href=\"\n\">Two</a>", "[Two]\n\n"},
      {"LF unquoted", "<body><a href=\n#s2>Two</a>", "[Two]\n\n"},
      {"two quotes", "<body><a href=\"\"#s2\">Two</a>", "[Two]\n\n"},
      {"'#' later", "<body><a href=x#s2>Two</a>", "[Two]\n\n"},
  });
  settings.flags &= uint16_t(~OPT_LINK_BRACKET);
  check({
      {"blanks", "<body><a href=x.html>Next</a>!", " Next !\n\n"},
      {"named", "<body><a name=top></a>", " #top: \n\n"},
  });
}

TEST_F(HtmlToText, OrderedListMarkers) {
  std::string items;
  for (int i = 0; i < 28; ++i) items += "<li>x";
  std::string letters;
  for (char c = 'a'; c <= 'z'; ++c) letters += blanks(3) + c + ".x\n";
  check({
      {"roman from 4",
       "<body><ol type=I start=4><li>a<li>b<li>c</ol>",
       "  IV.a\n   V.b\n  VI.c\n\n"},
      {"lower roman",
       "<body><ol type=i><li>a<li>b<li>c<li>d</ol>",
       "   i.a\n  ii.b\n iii.c\n  iv.d\n\n"},
      {"letters then *", "<body><ol type=a>" + items + "</ol>", letters + "   *.x\n   *.x\n\n"},
      {"decimal", "<body><ol><li>a<li value=10>b<li>c</ol>", "   1.a\n  10.b\n  11.c\n\n"},
      {"start 0 counts from 1", "<body><ol start=0><li>a</ol>", "   1.a\n\n"},
      {"negative start", "<body><ol start=-2><li>a</ol>", "    .a\n\n"},
      {"type on the item", "<body><ol><li type=A>a<li>b</ol>", "   A.a\n   B.b\n\n"},
      {"wide roman marker", "<body><ol type=I start=388><li>a</ol>", "CCCLXXXVIII.a\n\n"},
      {"roman past 999 in digits", "<body><ol type=I start=1000><li>a</ol>", "1000.a\n\n"},
      {"item outside a list", "<body><li>a<li>b", "   1.a\n   2.b\n\n"},
  });
}

TEST_F(HtmlToText, BulletsByDepth) {
  std::string html = "<body><ul><li>one<ul><li>two<ul><li>three<ul><li>four</ul></ul></ul></ul>";
  check({{"level bullets",
          html,
          "   + one\n" + blanks(8) + "o two\n" + blanks(13) + "- three\n" + blanks(18) +
              "- four\n\n\n\n\n"}});
  settings.flags &= uint16_t(~OPT_LEVEL_BULLETS);
  check({{"one bullet",
          html,
          "   # one\n" + blanks(8) + "# two\n" + blanks(13) + "# three\n" + blanks(18) +
              "# four\n\n\n\n\n"}});
  check({{"menu and dir", "<body><menu><li>m</menu><dir><li>d</dir>", "   # m\n   # d\n\n"}});
}

TEST_F(HtmlToText, ListsAndBlocks) {
  check({
      {"definitions hang", "<body><dl><dt>term<dd>text</dl>", "term\n     text\n\n"},
      {"blockquote", "<body>a<blockquote>b</blockquote>c", "a\n\n    b\n\nc\n\n"},
      {"six lists indent five times",
       "<body>" + repeat("<ul>", 6) + "<li>x",
       blanks(20) + "   - x\n\n"},
      {"heading", "<body><h1>Title</h1>text", "\nTitle\n\ntext\n\n"},
      {"heading align stays",
       "<body><h2 align=right>ab</h2>cd",
       "\n" + blanks(77) + "ab\n\n" + blanks(77) + "cd\n\n"},
      {"title", "<head><title>My Page</title></head>", "\n" + blanks(36) + "My Page\n\n\n"},
      {"div", "<body><div align=center>ab</div>cd", blanks(38) + "ab\ncd\n\n"},
      {"address", "<body>a<address>b</address>c", "a\nb\nc\n\n"},
      {"marquee", "<body><marquee>ab</marquee>c", "\n" + blanks(38) + "ab\nc\n\n"},
      {"br", "<body>a<br>b<br><br>c", "a\nb\n\nc\n\n"},
  });
}

TEST_F(HtmlToText, ParagraphsAndCentre) {
  check({
      {"plain p", "<body>a<p>b", "a\n\nb\n\n"},
      {"p align centres until its end",
       "<body><p align=center>abc<br>de</p>f",
       "\n" + blanks(38) + "abc\n" + blanks(38) + "de\n\nf\n\n"},
      {"unknown align keeps the alignment", "<body><p align=middle>ab</p>c", "\nab\n\nc\n\n"},
      {"center", "<body><center>abc<br></center>def", blanks(38) + "abc\ndef\n\n"},
  });
  saved_alignment = ALIGN_NOLF;  // kept from one conversion to the next
  check({{"center end without start", "<body></center>abc", "abc\n"}});
  saved_alignment = ALIGN_NOLF;
  check({{"nolf br", "<body></center>ab<br>cd", "ab\ncd\n"}});
}

TEST_F(HtmlToText, Rules) {
  check({
      {"full", "<hr>", blanks(0) + repeat("-", 79) + "\n\n"},
      {"percent", "<hr width=50%>", blanks(20) + repeat("-", 39) + "\n\n"},
      {"pixels left", "<hr width=320 align=left>", repeat("-", 39) + "\n\n"},
      {"never longer than 79", "<hr width=1280>", repeat("-", 79) + "\n\n"},
      {"right", "<hr width=10% align=right>", blanks(72) + repeat("-", 7) + "\n\n"},
      {"zero writes nothing", "<hr width=0>", "\n"},
      {"negative writes nothing", "<hr width=-50%>", "\n"},
      {"flushes first", "<body>a<hr width=1%>", "a\n\n"},
  });
}

TEST_F(HtmlToText, ImagesAndAreas) {
  std::vector<example> shown = {
      {"img", "<body><img src=a.gif>", "<IMG>\n\n"},
      {"img alt", "<body><img alt=Logo src=a.gif>", "<IMG:Logo>\n\n"},
      {"capitals", "<body><IMG ALT=x>", "<IMG:x>\n\n"},
      {"name inside a value", "<body><img title=xalt=y>", "<IMG>\n\n"},
      {"quoted alt", "<body><img alt=\"a b\">", "<IMG:a b>\n\n"},
      {"area", "<body><map><area alt=Home href=h></map>", "[AREA:Home]\n\n"},
      {"area bare", "<body><area href=h>", "[AREA]\n\n"},
  };
  check(shown);
  settings.flags &= uint16_t(~OPT_SHOW_IMAGES);
  for (auto& c : shown) c.text = "\n";
  check(shown);
}

TEST_F(HtmlToText, Tables) {
  check({
      {"cells on one line",
       "<body>x<table><tr><td>a</td><td>b</td></tr></table>y",
       "\nx\na b \n\ny\n\n"},
      {"text before joins the first row",
       "<body>x<table><td>a</td><td>b</td></table>",
       "\nxa b \n\n\n"},
  });
}

TEST_F(HtmlToText, Preformatted) {
  check({
      {"keeps breaks and blanks", "<body><pre>\n  a  b\n\nc</pre>d", "\n  a  b\n\ncd\n\n"},
      {"xmp", "<body><xmp>a\n b</xmp>", "a\n b\n\n"},
      {"outside pre lines join", "<body>abc\ndef", "abcdef\n\n"},
      {"and indentation drops", "<body>abc\n  def", "abcdef\n\n"},
      {"blanks after tags drop", "<body>bold</b> text", "boldtext\n\n"},
  });
}

TEST_F(HtmlToText, Comments) {
  check({
      {"> inside", "<body>a<!-- x > y -->b", "ab\n\n"},
      {"-> ends it", "<body>a<!-- a -> b -->c", "ab --c\n\n"},
      {"< inside starts no tag", "<body>a<!-- x < y -->text<b>z", "atextz\n\n"},
      {"markup inside", "<body>x<!-- <b>bold</b> -->y z<br>", "xy z\n\n"},
      {"-> still ends it after a <", "<body>x<!-- <a -> b -->y", "xb --y\n\n"},
      {"unterminated swallows the rest", "<body>x<!-- <b> y", "x\n\n"},
      {"doctype", "<!DOCTYPE html><html><body>t", "t\n\n"},
      {"> in text", "<body>a > b", "a b\n\n"},
  });
}

TEST_F(HtmlToText, DocumentStructure) {
  check({
      {"before html dropped", "junk<html>text</html>more", "text\n\n"},
      {"no html head or body", "just text<p>more", "\n\n"},
      {"end of html ends everything", "<body><blockquote>a</html>b", "\n    a\n\n"},
      {"tag at 512 bytes", "<body><x" + repeat("a", 550) + ">z", repeat("a", 38) + "z\n\n"},
      {"end of input in a tag", "<body>ab<img alt=x", "ab\n\n"},
      {"tab kept", "<body>a\tb", "a\tb\n\n"},
      {"NUL adds nothing", std::string("<body>a\0b\0", 10), "ab\n\n"},
      {"NUL after a lead byte", std::string("<body>a\x82\0b", 10), "ab\n\n"},
      // A lead byte without a valid second byte is dropped alone.
      {"lead byte before a line end", "<body>a\x82\n b", "ab\n\n"},
      {"lead byte before a tag", "<body>a\x82<b>c", "ac\n\n"},
      {"lead byte before a tag's end", "<body><img alt=x\x82>z", "<IMG:x>z\n\n"},
      {"lead byte before DEL",
       "<body>a\x82\x7f" + repeat("b", 3),
       "a\x7f"
       "bbb\n\n"},
  });
}

TEST_F(HtmlToText, Entities) {
  check({
      {"lt and gt", "<body>&lt;b&gt;.", "<b>.\n\n"},
      {"amp lt twice", "<body>&amp;lt;x", "<x\n\n"},
      {"& after a lead byte", "<body>\x82&lt;x", "<x\n\n"},
      {"unknown stays", "<body>&nbsp;&LT;.", "&nbsp;&LT;.\n\n"},
      {"in alt", "<body><img alt=&quot;q&quot;>.", "<IMG:\"q\">.\n\n"},
  });
}

TEST_F(HtmlToText, LineBreaking) {
  // 100 characters of words; the last blank before column 79 is at 77.
  std::string sentence = repeat("abcdefghijk ", 6) + "abcdef ghijklmnopqrstuvwxyz" + repeat("x", 1);
  sentence += repeat("y", 100 - int(sentence.size()));
  std::string first = repeat("abcdefghijk ", 6) + "abcdef ";
  ASSERT_EQ(100u, sentence.size());
  std::string kanji = repeat("\x88\x9f", 100);
  check({
      {"english", "<body>" + sentence, first + "\n" + sentence.substr(first.size()) + "\n\n"},
      {"double-byte",
       "<body>" + kanji,
       repeat("\x88\x9f", 39) + "\n" + repeat("\x88\x9f", 39) + "\n" + repeat("\x88\x9f", 22) +
           "\n\n"},
      {"bracket group moves whole",
       "<body>" + repeat("w ", 30) + "(" + repeat("b", 30) + ") end",
       repeat("w ", 30) + "\n(" + repeat("b", 30) + ") end\n\n"},
      {"single-byte after double-byte may break",
       "<body>" + repeat("\x88\x9f", 38) + "abcdef",
       repeat("\x88\x9f", 38) + "\nabcdef\n\n"},
      {"hard break in a long word",
       "<body>" + repeat("z", 100),
       repeat("z", 79) + "\n" + repeat("z", 21) + "\n\n"},
      // The tags before the text set the width it wraps at: a centred
      // item keeps five columns for its marker.
      // So do the lines a full pending line pushes out: here the item's
      // marker goes with the first and gives its five columns back.
      {"deep centred item",
       "<body><center>" + repeat("<blockquote>", 19) + "<li>" + repeat("x", 160),
       repeat("\n", 19) + repeat(" ", 36) + "1.xxx\n" + repeat(" ", 38) + "xxx\n" +
           repeat("x", 154) + "\n\n"},
      // And in preformatted text, the line its line end writes.
      {"centred item in pre",
       "<body><center><pre><li>a\n" + repeat("y", 80),
       repeat(" ", 37) + "1.a\n" + repeat("y", 79) + "\n" + repeat(" ", 39) + "y\n\n"},
      {"centred item",
       "<body><center><li>" + repeat("\x82\xa0", 45),
       "     1." + repeat("\x82\xa0", 37) + "\n" + repeat(" ", 31) + repeat("\x82\xa0", 8) +
           "\n\n"},
  });
}

// A line that opens with a bracket group wider than the line breaks inside
// it as ordinary text: nothing is lost and no line grows.
TEST_F(HtmlToText, UnclosedBracketAtLineStart) {
  std::string words = "(" + repeat("word ", 30);
  std::string out = text("<body>" + words);
  EXPECT_EQ("(" + repeat("word ", 15) + "\n" + repeat("word ", 15) + "\n\n", out);
}

// Markers wider than the line never overflow the line storage, and text
// that no width check can wrap (deep indentation) still arrives whole.
TEST_F(HtmlToText, NothingIsLostOrOverflows) {
  std::string alt = repeat("L", 128);
  std::string out = text("<body>" + repeat("t", 70) + "<img alt=" + alt + "><img alt=" + alt + ">");
  std::string joined;
  for (char c : out)
    if (c != '\n') joined += c;
  EXPECT_EQ(repeat("t", 70) + "<IMG:" + alt + "><IMG:" + alt + ">", joined);

  std::string deep = "<body>" + repeat("<blockquote>", 25) + repeat("x", 400);
  std::string d = text(deep);
  std::string xs;
  for (char c : d)
    if (c == 'x') xs += c;
  EXPECT_EQ(400u, xs.size());
}

TEST(LineBreak, FindLineBreak) {
  struct {
    std::string line;
    int indent;
    int expected;
  } cases[] = {
      {"shortline", 0, 9},
      {"short line", 0, 6},             // after its last blank
      {repeat("a ", 39) + "a", 0, 78},  // after the last blank that fits
      {repeat("\x88\x9f", 40), 0, 78},  // before the 40th double-byte character
      {repeat("\x88\x9f", 40), 10, 68},
      {repeat("a", 80), 0, 79},             // hard break
      {"[" + repeat("a", 90) + "]", 0, 0},  // group that never fits: the start
      {"ab (cd) " + repeat("e", 80), 0, 8},
      {repeat("x", 75) + " (abcdefgh)", 0, 76},
      {"ab (" + repeat("c", 74) + ") " + repeat("e", 10), 0, 80},  // closes in the last column
      {"ab (" + repeat("c", 75) + ") " + repeat("e", 10), 0, 3},   // closes past it
      {repeat("\x88\x9f", 10) + "abc", 0, 20},                     // ends after double-byte text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, find_line_break(c.line.c_str(), int(c.line.size()), c.indent)) << c.line;
  }
}

// The break search, which passes over ordinary runs at once, against the
// same search taking one byte at a time, over lines of the bytes it looks at.
TEST(LineBreak, AsTheByteStepsSay) {
  auto by_bytes = [](const std::string& line, int indent) {
    const auto* s = reinterpret_cast<const unsigned char*>(line.data());
    int length = int(line.size());
    int a = LINE_WIDTH - indent, p = 0, b = 0;
    bool w = false;
    for (;;) {
      if (p >= length) return (b != 0 && !w) ? b : length;
      unsigned char c = s[p];
      if (c == '[' || c == '{' || c == '(' || c == '<') {
        char closer = c == '[' ? ']' : c == '{' ? '}' : c == '(' ? ')' : '>';
        int q = find_closing_bracket(line.data(), length, p, closer);
        if (q >= 0 && q < a) {
          p = q + 1;
          continue;
        }
        return p;
      }
      if (c == ' ' && p != 0) {
        size_t next = line.find(' ', size_t(p) + 1);
        if (!(next != std::string::npos && int(next) < a)) b = p + 1;
        ++p;
        continue;
      }
      if (is_lead_byte(c)) {
        w = true;
        b = 0;
        if (p < a - 1) {
          p += 2;
          continue;
        }
        return p;
      }
      if (p < a) {
        if (w) {
          w = false;
          b = p;
        }
        ++p;
        continue;
      }
      return b != 0 ? b : p;
    }
  };
  std::mt19937 rng(9);
  const char* const pieces[] = {"a",
                                "bc",
                                " ",
                                "  ",
                                "(",
                                ")",
                                "[x]",
                                "<",
                                ">",
                                "{",
                                "\x88\x9f",
                                "\x82\xa0",
                                "\x88",
                                "\xe0\x40",
                                "\xb1",
                                "-"};
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    size_t size = rng() % 160;
    while (line.size() < size) {
      const char* piece = pieces[rng() % (sizeof pieces / sizeof *pieces)];
      for (int k = rng() % 3 ? 1 : int(rng() % 30); k > 0; --k) line += piece;
    }
    int indent = rng() % 4 ? 0 : int(rng() % 90);
    int expected = by_bytes(line, indent);
    ASSERT_EQ(expected, find_line_break(line.data(), int(line.size()), indent))
        << line << " indent " << indent;
    // Both forms of the runs, with bytes after the text that must not count.
    std::string padded = line;
    for (int k = 0; k < 40; ++k) padded += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    for (scan_path path : {PATH_PLAIN, PATH_VECTOR}) {
      ASSERT_EQ(expected,
                find_line_break(padded.data(), int(line.size()), indent, int(padded.size()), path))
          << line << " indent " << indent << " path " << path;
    }
  }
}

// The runs of the break search, vector form against plain, from every offset
// to every end, over blocks that end inside a pair, with a lead byte last,
// and with a bracket or blank at each offset.
TEST(LineBreak, RunsVectorAndPlainAgree) {
  std::mt19937 rng(11);
  const unsigned char bytes[] = {'a',
                                 ' ',
                                 '[',
                                 '{',
                                 '(',
                                 '<',
                                 ']',
                                 0x81,
                                 0x9f,
                                 0xe0,
                                 0xfc,
                                 0x80,
                                 0xa0,
                                 0xfd,
                                 0x40,
                                 0x7f,
                                 0x00,
                                 0xdf};
  for (int round = 0; round < 400; ++round) {
    unsigned char in[112];
    // Long stretches of pairs or plain bytes, broken at one offset.
    int kind = round % 4;
    for (int k = 0; k < 112; ++k) {
      if (kind == 0)
        in[k] = k % 2 ? 0x9f : 0x88;
      else if (kind == 1)
        in[k] = 'x';
      else if (kind == 2)
        in[k] = k % 2 ? 0x40 : 0xe0;
      else
        in[k] = bytes[rng() % sizeof bytes];
    }
    in[rng() % 112] = bytes[rng() % sizeof bytes];
    if (rng() % 2) in[rng() % 112] = bytes[rng() % sizeof bytes];
    for (int p = 0; p < 48; ++p) {
      for (int end = p; end <= 112; ++end) {
        ASSERT_EQ(plain_run(in, p, end, 112, PATH_PLAIN), plain_run(in, p, end, 112, PATH_VECTOR))
            << round << " " << p << " " << end;
        ASSERT_EQ(pair_run(in, p, end, 112, PATH_PLAIN), pair_run(in, p, end, 112, PATH_VECTOR))
            << round << " " << p << " " << end;
      }
    }
  }
  // The plain forms say what they mean.
  const auto* text = reinterpret_cast<const unsigned char*>("ab\x88\x9f(c");
  EXPECT_EQ(2, plain_run(text, 0, 6, 6, PATH_PLAIN));
  EXPECT_EQ(1, plain_run(text, 0, 1, 6, PATH_PLAIN));
  EXPECT_EQ(4, pair_run(text, 2, 6, 6, PATH_PLAIN));
  EXPECT_EQ(4, pair_run(text, 2, 3, 6, PATH_PLAIN));  // the pair whose first byte fits
  EXPECT_EQ(2, pair_run(text, 2, 2, 6, PATH_PLAIN));
}

TEST(LineBreak, FallbackCut) {
  std::string group = "[" + repeat("a", 90) + "]";
  EXPECT_EQ(79, line_cut(group.c_str(), int(group.size()), 0));
  std::string kanji = repeat("\x88\x9f", 3);
  EXPECT_EQ(2, line_cut(kanji.c_str(), int(kanji.size()), 79));
  EXPECT_EQ(2, line_cut(kanji.c_str(), int(kanji.size()), 78));
}

TEST(LineBreak, ClosingBracket) {
  struct {
    const char* text;
    int at;
    char closer;
    int expected;
  } cases[] = {
      {"(a)", 0, ')', 2},
      {"((a)b)", 0, ')', 5},
      {"(a", 0, ')', -1},
      {"<a>", 0, '>', 2},
      {"x[y]", 1, ']', 3},
      {"{\x81)}", 0, '}', 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, find_closing_bracket(c.text, int(strlen(c.text)), c.at, c.closer))
        << c.text;
  }
}

// The output's copy up to an LF, vector form against plain, at every length
// and LF position: the same count, the same bytes, nothing past n written.
TEST(TextOutput, CopyToLfVectorAndPlainAgree) {
  char text[48];
  for (int k = 0; k < 48; ++k) text[k] = char('a' + k % 26);
  for (size_t n = 0; n <= 48; ++n) {
    for (size_t lf = 0; lf <= n; ++lf) {  // lf == n: none
      std::string in(text, n);
      if (lf < n) in[lf] = '\n';
      if (lf + 7 < n) in[lf + 7] = '\n';  // a second one after it
      char out[2][64];
      size_t runs[2];
      scan_path paths[2] = {PATH_PLAIN, PATH_VECTOR};
      for (int k = 0; k < 2; ++k) {
        std::memset(out[k], '#', sizeof out[k]);
        runs[k] = copy_to_lf(in.data(), n, out[k], paths[k]);
        ASSERT_EQ(std::string(16, '#'), std::string(out[k] + n, 16)) << n << " " << lf;
      }
      ASSERT_EQ(lf, runs[0]) << n;
      ASSERT_EQ(runs[0], runs[1]) << n << " " << lf;
      ASSERT_EQ(in.substr(0, lf), std::string(out[1], runs[1])) << n << " " << lf;
    }
  }
}

// A written line goes out with every LF as CR LF, short lines (one block)
// and long ones alike, and with an LF anywhere in them.
TEST(TextOutput, LinesWithLineFeeds) {
  temp_directory root;
  for (std::string body : {"a",
                           "a\nb",
                           "\nab",
                           "ab\n",
                           "0123456789abcd\n",
                           "0123456789abcde",
                           "x\ny\nz",
                           "0123456789abcdef\ng",
                           "short\n\n"}) {
    std::string path = root / "lines.txt";
    file f;
    ASSERT_TRUE(f.open(path.c_str(), "wb"));
    {
      text_output out(&f);
      pending_line line;
      std::memcpy(line.text, body.data(), body.size());
      line.length = int(body.size());
      text_format format;
      list_state list;
      emit_text(line, out, format, list);
    }
    f.close();
    std::string expected;
    for (char c : body) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(expected + "\r\n", read_file(path)) << body;
  }
}

// The one-block copy of fewer than 16 bytes, vector form against plain:
// the same count and bytes whatever follows the text in its block.
TEST(TextOutput, ShortCopyToLfVectorAndPlainAgree) {
  for (size_t n = 0; n < 16; ++n) {
    for (size_t lf = 0; lf <= 16; ++lf) {  // lf >= n: none within the text
      char in[16];
      for (int k = 0; k < 16; ++k) in[k] = char('a' + k);
      if (lf < 16) in[lf] = '\n';
      char out[2][16];
      size_t runs[2];
      scan_path paths[2] = {PATH_PLAIN, PATH_VECTOR};
      for (int k = 0; k < 2; ++k) runs[k] = copy_short_to_lf(in, n, out[k], paths[k]);
      ASSERT_EQ(lf < n ? lf : n, runs[0]) << n << " " << lf;
      ASSERT_EQ(runs[0], runs[1]) << n << " " << lf;
      ASSERT_EQ(std::string(in, runs[0]), std::string(out[1], runs[1])) << n << " " << lf;
    }
  }
}

// The bracket search, vector form against the steps alone, over groups
// whose brackets, second bytes and ends fall at every block offset.
TEST(LineBreak, ClosingBracketVectorAndPlainAgree) {
  // A lead byte takes the byte after it, whatever that is.
  auto by_bytes = [](const unsigned char* s, int length, int at, unsigned char closer) {
    int count = 0;
    for (int p = at; p < length; ++p) {
      if (is_lead_byte(s[p])) {
        ++p;
        continue;
      }
      if (s[p] == s[at]) ++count;
      if (s[p] == closer) --count;
      if (count <= 0) return p;
    }
    return -1;
  };
  std::mt19937 rng(13);
  const unsigned char bytes[] =
      {'(', ')', '[', ']', '<', '>', 'a', 0x88, 0x9f, 0x81, 0xe0, 0xfc, 0x40, 0x80, 0xa0, ' '};
  for (int round = 0; round < 20000; ++round) {
    unsigned char in[96];
    int kind = round % 3;
    for (int k = 0; k < 96; ++k) {
      if (kind == 0)
        in[k] = k % 2 ? 0x9f : 0x88;  // pairs of lead-range bytes
      else if (kind == 1)
        in[k] = 'x';
      else
        in[k] = bytes[rng() % sizeof bytes];
    }
    for (int k = int(rng() % 6); k > 0; --k) in[rng() % 96] = bytes[rng() % sizeof bytes];
    int at = int(rng() % 40);
    // Groups of a few bytes, where the steps alone may find the closer.
    if (round % 4 == 3)
      for (int k = 1; k <= 6; ++k) in[at + k] = bytes[rng() % sizeof bytes];
    const unsigned char openers[] = {'(', '[', '<', '{'};
    const char closers[] = {')', ']', '>', '}'};
    int which = int(rng() % 4);
    in[at] = openers[which];
    int length = at + 1 + int(rng() % (96 - at));
    const char* text = reinterpret_cast<const char*>(in);
    int plain = find_closing_bracket(text, length, at, closers[which], 96, PATH_PLAIN);
    ASSERT_EQ(by_bytes(in, length, at, static_cast<unsigned char>(closers[which])), plain) << round;
    ASSERT_EQ(plain, find_closing_bracket(text, length, at, closers[which], 96, PATH_VECTOR))
        << round;
    ASSERT_EQ(plain, find_closing_bracket(text, length, at, closers[which])) << round;
  }
}

// The source is read in blocks of 65536 bytes: a CR LF split between two
// blocks is still one line end, and a CR alone stays a CR.
TEST_F(HtmlToText, LineEndsAcrossReadBlocks) {
  std::string head = "<body><pre>";
  std::string html = head + repeat("p", 65535 - int(head.size())) + "\r\nq\rr\r";
  ASSERT_EQ('\r', html[65535]);
  std::string out = text(html);
  EXPECT_EQ(std::string(1, 'p'), out.substr(0, 1));
  size_t at = out.find("\nq");
  ASSERT_NE(std::string::npos, at);
  EXPECT_EQ("\nq\rr\r\n\n", out.substr(at));
}

TEST_F(HtmlToText, ReportsFiles) {
  EXPECT_EQ(0, html_to_text((root / "none").c_str(), (root / "out").c_str()));
  EXPECT_NE(std::string::npos, con.text().find("Can't open < " + root / "none"));
  write_file(root / "in", "<body>x");
  EXPECT_EQ(0, html_to_text((root / "in").c_str(), (root / "no/out").c_str()));
  EXPECT_NE(std::string::npos, con.text().find("Can't append < " + root / "no/out"));
  dsk.free_bytes = 3;
  EXPECT_EQ(0, html_to_text((root / "in").c_str(), (root / "out").c_str()));
  EXPECT_FALSE(path_exists(root / "out"));
}

TEST_F(HtmlToText, Appends) {
  write_file(root / "out", "old\r\n");
  write_file(root / "in", "<body>new");
  ASSERT_EQ(1, html_to_text((root / "in").c_str(), (root / "out").c_str()));
  EXPECT_EQ("old\r\nnew\r\n\r\n", read_file(root / "out"));
}

// The block tests in front of the byte steps change nothing: the corpus
// pages and documents built of long plain runs cut by every byte the runs
// stop at, with and without them.
class HtmlFastPath : public HtmlToText {
 protected:
  std::string text_by(const std::string& html, scan_path path) {
    write_file(root / "in.htm", html);
    std::remove((root / "out.txt").c_str());
    saved_alignment = ALIGN_NOLF;  // as at program start, for each run
    EXPECT_EQ(1, html_to_text((root / "in.htm").c_str(), (root / "out.txt").c_str(), path));
    return read_file(root / "out.txt");
  }
  void expect_same(const std::string& html, const std::string& what) {
    std::string ref = text_by(html, PATH_STEPS);
    ASSERT_EQ(ref, text_by(html, PATH_PLAIN)) << what;
    ASSERT_EQ(ref, text_by(html, PATH_VECTOR)) << what;
  }
};

TEST_F(HtmlFastPath, BuiltDocuments) {
  std::mt19937 rng(6);
  const std::string pieces[] = {"<",
                                ">",
                                "&",
                                "&amp;",
                                "&lt;",
                                "\n",
                                "\r\n",
                                std::string("\0", 1),
                                "\x82\xa0",
                                "\x82&",
                                "\x82",
                                "<!--",
                                "-->",
                                "<b>",
                                "</b>",
                                "<p>",
                                "<pre>",
                                "</pre>",
                                " ",
                                "<a href=x.html>",
                                "</a>",
                                "<li>",
                                "<ul>",
                                "</ul>",
                                "\t",
                                "\r",
                                "\r\r\n",
                                "\n   \n  ",
                                "   ",
                                "<!",
                                "<\x82\xa0>",
                                "<<",
                                "<div class=\"navigation header\">",
                                "</div>",
                                "<center>",
                                "<!->",
                                "&amp;amp;lt;",
                                "<a<>",
                                "<a<!>",
                                "<\"p\">",
                                "</\"p\">",
                                "<\"br\" x>",
                                std::string("<a\0x>", 5),
                                std::string("<p\0y>", 5),
                                "<a<b>",
                                "<span class=x>",
                                "</li>",
                                "<td>",
                                "<TD x>",
                                "</br>",
                                "<blockquotex>",
                                "</html>",
                                "<base href=x>",
                                "<!x>",
                                "</>",
                                "<>",
                                "< p>",
                                "<p\t>",
                                "<code\n>",
                                "<\"b\">",
                                std::string("<a\0>", 4),
                                "</img x=\"y\">",
                                "<h1",
                                "</a"};
  for (int round = 0; round < 300; ++round) {
    std::string html = "<body>";
    while (html.size() < 2000) {
      if (rng() % 3 == 0) {
        // Shift_JIS characters, some with second bytes in the lead range,
        // single bytes above 0x7F, and lead bytes without a second byte.
        const char* chars[] = {"\x88\x9f",
                               "\x82\xa0",
                               "\x83\x41",
                               "\xe0\x40",
                               "\x9f\xfc",
                               "\xb1",
                               "a",
                               "\x81\x81",
                               "\x88 ",
                               "\x9f\x7f"};
        for (int n = 1 + int(rng() % 40); n > 0; --n) html += chars[rng() % 10];
      } else if (rng() % 2) {
        html += std::string(1 + rng() % 90, char('a' + rng() % 26));
      } else {
        html += pieces[rng() % (sizeof pieces / sizeof *pieces)];
      }
    }
    expect_same(html, "round " + std::to_string(round));
  }
  // Tags that end while "<", "<!" or "-" is still under way, then blanks:
  // the byte after them may start a tag.
  for (const char* html : {"<body>a<!->>\n br>x",
                           "<body>a<!->> br>y",
                           "<body>a<>\n br>z",
                           "<body><!-->\n w-->\n br>v",
                           "<body>a<!x-> \n br>u",
                           "<body>a<!->>\n&amp; b",
                           "<body><pre>a<b>\n c"})
    expect_same(html, html);
  // One stop byte planted at every offset of a long run, in text and in a tag.
  for (const char* b : {"<", ">", "&", "\n", "\x82", "\xe0", "\x80"}) {
    for (size_t at = 0; at < 40; ++at) {
      std::string run(200, 'x');
      run.replace(at, 1, b);
      expect_same("<body>" + run + "<p>", std::string("text ") + b + std::to_string(at));
      expect_same("<body><img alt=" + run + "><br>y", std::string("tag ") + b + std::to_string(at));
    }
  }
}

// Line ends, blanks and tags around the edges of the reader's blocks (of
// 65536 bytes) and of the block tests (of 16).
TEST_F(HtmlFastPath, ReadBlockEdges) {
  const std::string cuts[] = {"\r\n",
                              "\r",
                              "\r\r\n",
                              "\n   <b>",
                              "   \n",
                              "<a href=x>",
                              "<!-- c -->",
                              "\x82\xa0",
                              "\x82",
                              "<\x82\xa0 x>"};
  for (size_t at : {size_t(65536 - 3),
                    size_t(65536 - 2),
                    size_t(65536 - 1),
                    size_t(65536),
                    size_t(2 * 65536 - 1),
                    size_t(17),
                    size_t(31),
                    size_t(32)}) {
    for (const auto& cut : cuts) {
      for (const char* fill : {"x", " ", "\n"}) {
        std::string html = "<body>";
        while (html.size() < at) html += html.size() % 97 == 0 ? "<p>" : fill;
        html.resize(at);
        html += cut + "tail <b>bold</b>\r\n  more";
        expect_same(html, "at " + std::to_string(at) + " " + cut + " after " + fill);
      }
    }
  }
}

// Line ends and blanks after a line that still has references to decode
// (one pass for each byte read) or more than one cut to make (one for each
// byte read): the steps before each of those bytes are not skipped.
TEST_F(HtmlFastPath, BlanksAfterUnfinishedLines) {
  settings.flags |= OPT_SHOW_IMAGES;
  const std::string lines[] = {"&amp;amp;amp;amp;lt;",
                               "x &amp;amp;amp;gt;",
                               "<img alt=" + repeat("\x88\x9f", 62) + ">",
                               "ab <img alt=" + repeat("w", 120) + ">",
                               "<img alt=&amp;amp;amp;amp;amp;amp;lt;>"};
  for (const auto& line : lines) {
    for (int n = 0; n < 6; ++n) {
      for (const char* after : {"", "z", "<b>", "\n"}) {
        expect_same("<body>" + line + "\n" + blanks(n) + after,
                    line + " then " + std::to_string(n) + " blanks, " + after);
        expect_same("<body>" + line + blanks(n + 1) + after, line + " then blanks");
        expect_same("<body>" + line + "<span>" + after, line + " then a tag");
      }
    }
  }
}

// The first character of text after a tag, a comment, or a line end and
// the blanks after it, inside and outside the body and in pre, also at a
// level's start; and after a tag that starts while another is under way.
TEST_F(HtmlFastPath, FirstCharacterOfText) {
  const std::string firsts[] = {"\x82&amp;y",
                                "\x82&lt;",
                                "\x82\x7f",
                                "\x82 z",
                                "\x82\n",
                                "\x82",
                                std::string("\0x", 2),
                                "&amp;",
                                " a",
                                "\x88\x9f&",
                                "\xa0"
                                "b",
                                "q"};
  for (const char* body : {"", "<body>", "<body><pre>"}) {
    for (const char* before : {"<b>",
                               "x\n  ",
                               "x\n",
                               "<br>\n ",
                               "<!-- c -->",
                               "<p>",
                               "<blockquote>\n ",
                               "<a <b>",
                               "<a <b>\n <i "}) {
      for (const auto& first : firsts) {
        std::string html = std::string(body) + before + first + "<i>";
        expect_same(html, html);
      }
    }
  }
}

TEST_F(HtmlFastPath, TheCorpus) {
  std::vector<std::string> files = {std::string(VELK_SOURCE_DIR) +
                                    "/src/convert/testdata/upload_piece.shift_jis.html"};
  for (const char* dir : {"/../shared/corpus/", "/../../shared/corpus/"}) {
    std::string d = std::string(VELK_SOURCE_DIR) + dir;
    if (path_exists(d + "checkit.shift_jis.html")) {
      for (const char* p : {"checkit", "index", "upload"})
        files.push_back(d + p + ".shift_jis.html");
      break;
    }
  }
  for (const auto& f : files) expect_same(read_file(f), f);
}

// The reader's block tests: the vector form against the plain one, over
// bytes drawn mostly from those they stop at, at every offset and length.
TEST(HtmlScan, VectorAndPlainAgree) {
  std::mt19937 rng(5);
  const unsigned char common[] =
      {'\r', '\n', ' ', '<', '>', 'a', 0x82, 0xa0, 0x00, '\t', '&', 0x88, 0x9f, 0x40, '"'};
  for (int round = 0; round < 3000; ++round) {
    unsigned char in[80];
    for (auto& b : in) b = rng() % 4 ? common[rng() % sizeof common] : (unsigned char)(rng());
    // Long stretches without a stop byte, too.
    if (round % 3 == 0) std::memset(in + rng() % 40, round % 2 ? ' ' : 'x', 30);
    size_t at = rng() % 40, n = rng() % 41;
    unsigned char out[2][80 + 16];
    size_t w[2];
    scan_path paths[2] = {PATH_PLAIN, PATH_VECTOR};
    for (int k = 0; k < 2; ++k) w[k] = drop_crlf_cr(in + at, n, out[k], paths[k]);
    ASSERT_EQ(w[0], w[1]) << round;
    ASSERT_EQ(0, std::memcmp(out[0], out[1], w[0])) << round;
    char copies[2][80 + 16];
    size_t runs[2];
    for (int k = 0; k < 2; ++k) runs[k] = tag_ascii_run(in + at, n, copies[k], paths[k]);
    ASSERT_EQ(runs[0], runs[1]) << round;
    ASSERT_EQ(0, std::memcmp(copies[0], copies[1], runs[0])) << round;
    ASSERT_EQ(0, std::memcmp(copies[0], in + at, runs[0])) << round;
    ASSERT_EQ(blank_run(in + at, n, PATH_PLAIN), blank_run(in + at, n, PATH_VECTOR)) << round;
    bool stopped[2];
    ASSERT_EQ(text_run16(in + at, PATH_PLAIN, stopped[0]),
              text_run16(in + at, PATH_VECTOR, stopped[1]))
        << round;
    ASSERT_EQ(stopped[0], stopped[1]) << round;
  }
  // The plain forms say what they mean.
  const unsigned char text[] = "ab\r\ncd\re\r\r\nf";
  unsigned char out[sizeof text + 16];
  size_t w = drop_crlf_cr(text, sizeof text - 1, out, PATH_PLAIN);
  EXPECT_EQ("ab\ncd\re\r\nf", std::string(reinterpret_cast<char*>(out), w));
  char copy[32];
  EXPECT_EQ(3u,
            tag_ascii_run(reinterpret_cast<const unsigned char*>("a b>c"), 5, copy, PATH_PLAIN));
  EXPECT_EQ(
      1u,
      tag_ascii_run(reinterpret_cast<const unsigned char*>("a\x82\xa0"), 3, copy, PATH_PLAIN));
  EXPECT_EQ(4u, blank_run(reinterpret_cast<const unsigned char*>(" \n\n x"), 5, PATH_PLAIN));
}

// A tag's name read at its start, in both forms, against the table: where
// it ends, and its number by the packed lookup.
TEST(HtmlScan, TagNamesAsTheTableSays) {
  std::mt19937 rng(8);
  const char letters[] = "abcdeilmnopqrstuvxyzABLOCKQUTE0123456789/!-=";
  const char ends[] = {'\0', ' ', '\t', '\r', '\n', '"'};
  for (int round = 0; round < 20000; ++round) {
    std::string name;
    if (rng() % 2) {
      name = TAG_NAMES[rng() % 39];
    } else {
      for (int k = int(rng() % 13); k > 0; --k) name += letters[rng() % (sizeof letters - 1)];
    }
    for (char& c : name)
      if (rng() % 3 == 0) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Single bytes up to n, as a tag's start holds them; anything after.
    size_t n = rng() % 17;
    char bytes[32];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = char(i < n ? rng() % 0x80 : rng());
    std::memcpy(bytes, name.data(), name.size() < n ? name.size() : n);
    if (name.size() < n && rng() % 2) bytes[name.size()] = ends[rng() % sizeof ends];
    size_t end = 0;
    while (end < n && !std::memchr(ends, bytes[end], sizeof ends)) ++end;
    int number = word_index(std::string(bytes, end).c_str(), TAG_NAMES);
    for (scan_path path : {PATH_PLAIN, PATH_VECTOR}) {
      tag_name r = read_tag_name(bytes, n, path);
      ASSERT_EQ(end, r.end) << round;
      ASSERT_EQ(number, tag_number_packed(r.head, r.tail, r.end)) << round << " " << path;
    }
  }
}

}  // namespace
}  // namespace velk
