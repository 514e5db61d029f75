#include "convert/kanji_code.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/document_copy.h"
#include "convert/kanji_code_steps.h"
#include "platform/file_blocks.h"
#include "shell/config.h"
#include "testing/fakes.h"

namespace velk {
namespace {

class KanjiCode : public velk_test {
 protected:
  std::string convert(const std::string& bytes, int code, int line_end) {
    std::string src = root / "in";
    std::string dst = root / "out";
    write_file(src, bytes);
    std::remove(dst.c_str());
    EXPECT_TRUE(code_convert(src.c_str(), dst.c_str(), code, line_end));
    return read_file(dst);
  }
  code_info detect(const std::string& bytes) {
    std::string src = root / "in";
    write_file(src, bytes);
    code_info info;
    EXPECT_TRUE(code_detect(src.c_str(), info));
    return info;
  }
};

TEST_F(KanjiCode, Detects) {
  struct {
    const char* bytes;
    int code;
    int line_end;
    uint32_t count;
  } cases[] = {
      {"plain ascii", CODE_JIS, EOL_CRLF, 0},
      {"\x1b$B\x30\x21\x1b(B\r\n", CODE_JIS, EOL_CRLF, 1},
      {"\xb0\xa1\n\xb0\xa1\n", CODE_EUC, EOL_LF, 2},
      {"\xb0\xa1\x88\x9f", CODE_SJIS, EOL_CRLF, 0},  // 0x81-0x9F wins
      {"\x88\x9f\xe0\xa0", CODE_SJIS, EOL_CRLF, 0},
      {"a\rb\rc", CODE_JIS, EOL_CR, 2},
      {"a\r\nb\nc\r\n", CODE_JIS, EOL_CRLF, 3},  // the last line end decides
      {"a\r\nb\n", CODE_JIS, EOL_LF, 2},
      {"a\r\r\nb", CODE_JIS, EOL_CRLF, 1},  // CR CR counts once
      {"a\r", CODE_JIS, EOL_CRLF, 0},       // a CR at the very end is no line end
      {"a\nb\r", CODE_JIS, EOL_LF, 1},
      {"\xa0\x80", CODE_JIS, EOL_CRLF, 0},
  };
  for (const auto& c : cases) {
    code_info info = detect(c.bytes);
    EXPECT_EQ(c.code, info.code) << c.bytes;
    EXPECT_EQ(c.line_end, info.line_end) << c.bytes;
    EXPECT_EQ(c.count, info.line_ends) << c.bytes;
  }
}

// Long texts, read in words: every line end counts, and one byte from
// 0x81 to 0x9F anywhere makes the text Shift_JIS.
TEST_F(KanjiCode, DetectsInLongTexts) {
  std::string euc;
  for (int i = 0; i < 500; ++i) euc += "\xb0\xa1\xa4\xa2 text \xb0\xa1\n";
  code_info info = detect(euc);
  EXPECT_EQ(CODE_EUC, info.code);
  EXPECT_EQ(EOL_LF, info.line_end);
  EXPECT_EQ(500u, info.line_ends);
  for (size_t at : {size_t(0), size_t(37), size_t(4001), euc.size() - 2}) {
    std::string s = euc;
    s[at] = '\x85';
    EXPECT_EQ(CODE_SJIS, detect(s).code) << at;
  }
  std::string crlf;
  for (int i = 0; i < 300; ++i) crlf += "abcdefghijklmnopqrstuvwxyz\r\n";
  info = detect(crlf + "x\r");
  EXPECT_EQ(CODE_JIS, info.code);
  EXPECT_EQ(EOL_CRLF, info.line_end);
  EXPECT_EQ(300u, info.line_ends);
}

// A code a label names is checked over the whole document, past the first
// read too: a byte it cannot have anywhere makes the label lose.
TEST_F(KanjiCode, LabelsHoldOnlyForWholeDocuments) {
  const size_t big = 3 * file_blocks::WINDOW;
  std::string euc, kana;
  while (euc.size() < big) euc += "\xb0\xa1\xa4\xa2 text \xc6\xfc\n";
  while (kana.size() < big) kana += "\xb1\xb2\xdf abc\n";
  const std::string euc_head = "<html><head><meta charset=\"EUC-JP\">";
  const std::string sjis_head = "<html><head><meta charset=\"Shift_JIS\">";
  struct {
    std::string bytes;
    int code;
  } cases[] = {
      {euc_head + euc, CODE_EUC},
      // A kana pair whose second byte EUC-JP has not: the 0x8E makes it
      // Shift_JIS by the classes.
      {euc_head + euc + "\x8e\xe0", CODE_SJIS},
      {euc_head + euc.substr(0, 5000) + "\x8e\xe0" + euc, CODE_SJIS},
      // Single-byte kana are Shift_JIS as labelled, EUC-JP pairs by the
      // classes once a byte Shift_JIS has not comes.
      {sjis_head + kana, CODE_SJIS},
      {sjis_head + kana + "\x80", CODE_EUC},
      {sjis_head + "\x80" + kana, CODE_EUC},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, detect(c.bytes).code) << c.bytes.size();
}

// A labelled EUC-JP page, most of its blocks ASCII, with one piece planted
// at offsets on the edges of blocks and of the pieces it is read in: the
// label holds exactly when the page stays well formed. A kana pair near the
// start makes the classes Shift_JIS, so that the label alone decides.
TEST_F(KanjiCode, ALabelLosesWhereverTheByteFalls) {
  std::string base = "<html><head><meta charset=\"EUC-JP\">\x8e\xb1\n";
  for (int line = 0; base.size() < 300000; ++line)
    base += line % 8 ? "a line of the page in ASCII, and more\n" : "\xc6\xfc\xcb\xdc\xb8\xec\n";
  struct {
    std::string piece;
    int code;
  } pieces[] = {
      {"\xb0", CODE_SJIS},
      {"\xff", CODE_SJIS},
      {"\xa0", CODE_SJIS},
      {"\x8e", CODE_SJIS},
      {"\x8f\xb0", CODE_SJIS},
      {"\xb0\xa1", CODE_EUC},
      {"\x8e\xb1", CODE_EUC},
      {"\x8f\xb0\xa1", CODE_EUC},
  };
  for (size_t at : {size_t(40),
                    size_t(63),
                    size_t(64),
                    size_t(127),
                    size_t(4095),
                    size_t(65535),
                    size_t(65536),
                    size_t(131071),
                    size_t(131072),
                    size_t(131073),
                    size_t(262143),
                    size_t(262144),
                    base.size() - 4}) {
    // The piece among ASCII bytes.
    size_t from = at;
    while (static_cast<unsigned char>(base[from]) > 0x7F ||
           static_cast<unsigned char>(base[from + 3]) > 0x7F)
      ++from;
    for (const auto& c : pieces) {
      std::string s = base;
      s.replace(from, c.piece.size(), c.piece);
      EXPECT_EQ(c.code, detect(s).code) << at << " " << c.piece.size();
    }
  }
}

TEST_F(KanjiCode, SettingReplacesTheDetectedCode) {
  settings.kanji_code = CODE_SJIS;
  EXPECT_EQ(CODE_SJIS, detect("\xb0\xa1").code);
  settings.kanji_code = 0;
  EXPECT_EQ(CODE_EUC, detect("\xb0\xa1").code);
}

TEST_F(KanjiCode, DetectReportsAMissingFile) {
  code_info info;
  EXPECT_FALSE(code_detect((root / "none").c_str(), info));
  EXPECT_NE(std::string::npos, con.text().find("File Error: Can't open < " + root / "none" + " >"));
}

TEST_F(KanjiCode, Converts) {
  struct {
    std::string in;
    int code;
    int line_end;
    std::string out;
  } cases[] = {
      {"\x1b$B\x30\x21\x1b(B", CODE_JIS, EOL_CRLF, "\x88\x9f"},
      {"\x1b$@\x30\x21\x1b(J", CODE_JIS, EOL_CRLF, "\x88\x9f"},
      {"\x1b$(B\x30\x21\x1b(H", CODE_JIS, EOL_CRLF, "\x88\x9f"},
      {"\x1b$(D\x30\x21", CODE_JIS, EOL_CRLF, "\x30\x21"},  // mode unchanged
      {"\x1b$B\x30\x21\x1b(Iab", CODE_JIS, EOL_CRLF, "\x88\x9f\xe1\x82"},
      {"\x1b$B\x24\x22\x25\x74\x7e\x7e\x1b(B", CODE_JIS, EOL_CRLF, "\x82\xa0\x83\x94\xef\xfc"},
      {"\x1b$B\x30\x20\x1b(B", CODE_JIS, EOL_CRLF, " "},  // no second byte: the first dropped
      {"\x1b$B\x30\n\x30\x21\x1b(B", CODE_JIS, EOL_LF, "\r\n\x88\x9f"},
      {"\x1b$B\x30\x1b(B", CODE_JIS, EOL_CRLF, ""},    // a lone first byte is lost
      {"\x1b$B\x30\x1b(Bz", CODE_JIS, EOL_CRLF, "z"},  // and never joins what follows
      {"\x1bxa\x1b(Zb", CODE_JIS, EOL_CRLF, "ab"},
      {"\x1b$\x1b$B\x30\x21", CODE_JIS, EOL_CRLF, "\x88\x9f"},  // an ESC starts afresh
      {"\xb0\xa1", CODE_EUC, EOL_CRLF, "\x88\x9f"},
      {"\xa4\xa2\xa5\xf4", CODE_EUC, EOL_CRLF, "\x82\xa0\x83\x94"},
      {"\xb0\x41z", CODE_EUC, EOL_CRLF, "Az"},  // a lone first byte is dropped
      {"\xb0\nz", CODE_EUC, EOL_LF, "\r\nz"},
      {"\xb0", CODE_EUC, EOL_CRLF, ""},
      {"\x8e\xb1", CODE_EUC, EOL_CRLF, "\xb1"},  // half-width katakana
      {"\x88\x9f\xe0\x40", CODE_SJIS, EOL_CRLF, "\x88\x9f\xe0\x40"},
      {"a\nb\n", CODE_SJIS, EOL_LF, "a\r\nb\r\n"},
      {"a\rb\r", CODE_EUC, EOL_CR, "a\r\nb\r\n"},
      {"a\r\nb\n", CODE_JIS, EOL_CRLF, "a\r\nb\n"},
      {"\ta\t", CODE_JIS, EOL_CRLF, "    a    "},
      {"\t", CODE_SJIS, EOL_CRLF, "    "},
      {"\t", CODE_EUC, EOL_CRLF, "    "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.out, convert(c.in, c.code, c.line_end)) << c.in;
  }
}

TEST_F(KanjiCode, EscapeModes) {
  struct {
    const char* sequence;
    int mode;
    int result;
  } cases[] = {
      {"$B", 0, 1},
      {"$@", 0, 1},
      {"$(B", 0, 1},
      {"$(@", 0, 1},
      {"(B", 1, 0},
      {"(H", 1, 0},
      {"(J", 1, 0},
      {"(I", 1, 1},
      {"(I", 0, 0},
      {"$(D", 0, 0},
      {"$A", 1, 1},
      {"$", 0, 0},
      {"(", 1, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, escape_mode(c.sequence, c.mode)) << c.sequence;
}

TEST_F(KanjiCode, ConvertAppends) {
  std::string dst = root / "out";
  write_file(dst, "old\r\n");
  write_file(root / "in", "new\n");
  ASSERT_TRUE(code_convert((root / "in").c_str(), dst.c_str(), CODE_JIS, EOL_LF));
  EXPECT_EQ("old\r\nnew\r\n", read_file(dst));
}

TEST_F(KanjiCode, ConvertReportsFiles) {
  EXPECT_FALSE(code_convert((root / "none").c_str(), (root / "out").c_str(), CODE_JIS, 0));
  EXPECT_NE(std::string::npos, con.text().find("Can't open < " + root / "none"));
  write_file(root / "in", "x");
  con.clear();
  EXPECT_FALSE(code_convert((root / "in").c_str(), (root / "no/dir/out").c_str(), CODE_JIS, 0));
  EXPECT_NE(std::string::npos, con.text().find("Can't append < " + root / "no/dir/out"));
}

TEST_F(KanjiCode, DocumentCopyOfEveryCode) {
  const char* sources[] = {"\x1b$B\x30\x21\x1b(B\tx\n", "\xb0\xa1\tx\n", "\x88\x9f\tx\n"};
  for (const char* s : sources) {
    write_file(root / "in", s);
    std::remove((root / "out").c_str());
    ASSERT_TRUE(document_copy((root / "in").c_str(), (root / "out").c_str()));
    EXPECT_EQ("\x88\x9f    x\r\n", read_file(root / "out")) << s;
  }
  // A last CR without a byte after it leaves the CR LF lines as they are.
  write_file(root / "in", "a\r\nb\r");
  std::remove((root / "out").c_str());
  ASSERT_TRUE(document_copy((root / "in").c_str(), (root / "out").c_str()));
  EXPECT_EQ("a\r\nb\r", read_file(root / "out"));
}

TEST_F(KanjiCode, DocumentCopyNeedsRoomForTheGrownLines) {
  write_file(root / "in", "a\nb\nc\n");  // 6 bytes, 3 line ends to widen
  dsk.free_bytes = 8;
  EXPECT_FALSE(document_copy((root / "in").c_str(), (root / "out").c_str()));
  EXPECT_FALSE(path_exists(root / "out"));
  dsk.free_bytes = 9;
  EXPECT_TRUE(document_copy((root / "in").c_str(), (root / "out").c_str()));
  EXPECT_EQ("a\r\nb\r\nc\r\n", read_file(root / "out"));
}

// Files larger than one mapped window: a pair, a sequence or a line end
// cut by the window's edge converts as the steps convert the whole text.
TEST_F(KanjiCode, AcrossReadWindows) {
  const size_t W = file_blocks::WINDOW;
  struct {
    int code, line_end;
    std::string edge;  // its second byte is the second window's first
  } cases[] = {
      {CODE_EUC, EOL_LF, "\xb0\xa1"},
      {CODE_EUC, EOL_LF, "\x8e\xb1"},
      {CODE_JIS, EOL_LF, "\x1b$B\x30\x21\x1b(B"},
      {CODE_UTF8, EOL_LF, "\xe3\x81\x82"},
      {CODE_SJIS, EOL_LF, "\x88\x9f"},
      {CODE_EUC, EOL_CR, "\r\n"},
      {CODE_JIS, EOL_CR, "\rb"},
  };
  for (const auto& c : cases) {
    std::string text(W - 1, 'a');
    for (size_t i = 63; i < text.size(); i += 64) text[i] = '\n';
    text += c.edge + "z\n";
    code_converter steps(c.code, c.line_end, PATH_STEPS);
    std::string want(code_converter::out_size(text.size()), '\0');
    auto* o = reinterpret_cast<unsigned char*>(want.data());
    size_t m = steps.run(reinterpret_cast<const unsigned char*>(text.data()), text.size(), o);
    want.resize(m + steps.finish(o + m));
    EXPECT_TRUE(want == convert(text, c.code, c.line_end)) << c.code << " " << c.edge.size();
  }
}

}  // namespace
}  // namespace velk
