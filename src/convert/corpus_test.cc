// Real Japanese pages in all three codes: the copies and the converted texts must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/document_copy.h"
#include "convert/html_to_text.h"
#include "convert/kanji_codes.h"
#include "convert/kanji_code_scan.h"
#include "convert/tags.h"
#include "shell/config.h"
#include "testing/fakes.h"

namespace velk {
namespace {

const char* const CODES[] = {"euc-jp", "iso-2022-jp", "shift_jis"};

// The pages: the piece kept with the sources, and the full shared corpus
// when it lies beside the repository (or VELK_CORPUS names it).
std::vector<std::string> pages() {
  std::vector<std::string> found = {std::string(VELK_SOURCE_DIR) +
                                    "/src/convert/testdata/upload_piece"};
  std::vector<std::string> dirs;
  if (const char* env = std::getenv("VELK_CORPUS")) dirs.push_back(env);
  dirs.push_back(std::string(VELK_SOURCE_DIR) + "/../shared/corpus");
  dirs.push_back(std::string(VELK_SOURCE_DIR) + "/../../shared/corpus");
  for (const auto& d : dirs) {
    if (path_exists(d + "/checkit.euc-jp.html")) {
      for (const char* p : {"checkit", "index", "upload"}) found.push_back(d + "/" + p);
      break;
    }
  }
  return found;
}

// The pages name their own code in a meta tag; that label is the one place
// where the three copies may differ.
std::string without_label(std::string s) {
  for (const char* label :
       {"EUC-JP", "ISO-2022-JP", "Shift_JIS", "euc-jp", "iso-2022-jp", "shift_jis"}) {
    size_t at;
    while ((at = s.find(std::string("charset=") + label)) != std::string::npos)
      s.replace(at, 8 + std::strlen(label), "charset=?");
  }
  return s;
}

class Corpus : public velk_test {};

TEST_F(Corpus, AllCodesGiveTheSameShiftJisAndText) {
  for (const auto& page : pages()) {
    std::string copies[3], texts[3];
    for (int i = 0; i < 3; ++i) {
      std::string src = page + "." + CODES[i] + ".html";
      std::string copy = root / ("copy" + std::to_string(i));
      std::string text = root / ("text" + std::to_string(i));
      ASSERT_TRUE(document_copy(src.c_str(), copy.c_str())) << src;
      ASSERT_EQ(1, html_to_text(copy.c_str(), text.c_str())) << src;
      copies[i] = without_label(read_file(copy));
      texts[i] = read_file(text);
    }
    EXPECT_EQ(copies[0], copies[1]) << page;
    EXPECT_EQ(copies[0], copies[2]) << page;
    EXPECT_EQ(texts[0], texts[1]) << page;
    EXPECT_EQ(texts[0], texts[2]) << page;
    EXPECT_EQ(std::string::npos, copies[0].find('\x1b')) << page;
    EXPECT_GT(texts[0].size(), 1000u) << page;

    // Every line ends in CR LF and fits in 79 columns. (The converter lets a
    // line grow past 79 only where its rules make it: indentation of 79 or
    // more, an item marker wider than five columns, markers added by a tag
    // and written by the next tag before any width check, and lines
    // written without a line end that run on into the next.)
    size_t start = 0;
    int line = 0;
    while (start < texts[0].size()) {
      size_t end = texts[0].find("\r\n", start);
      ASSERT_NE(std::string::npos, end) << page << " line " << line;
      EXPECT_LE(end - start, 79u) << page << " line " << line << ": "
                                  << texts[0].substr(start, end - start);
      EXPECT_EQ(std::string::npos, texts[0].substr(start, end - start).find('\n'));
      start = end + 2;
      ++line;
    }
  }
}

// Conversion as the copy comes gives the same text as the copy converted
// afterwards: the corpus in every code, and documents built to cut
// characters, line ends and escape sequences at the edges of the blocks
// read, in each code and kind of line end, with and without the block tests.
class DocumentText : public velk_test {
 protected:
  void expect_same(const std::string& src, const std::string& what) {
    std::string copy = root / "copy", ref = root / "ref", fast = root / "fast",
                steps = root / "steps";
    for (const std::string& f : {copy, ref, fast, steps}) std::remove(f.c_str());
    ASSERT_TRUE(document_copy(src.c_str(), copy.c_str())) << what;
    saved_alignment = ALIGN_NOLF;
    ASSERT_EQ(1, html_to_text(copy.c_str(), ref.c_str())) << what;
    saved_alignment = ALIGN_NOLF;
    ASSERT_EQ(1, document_to_text(src.c_str(), fast.c_str())) << what;
    saved_alignment = ALIGN_NOLF;
    ASSERT_EQ(1, document_to_text(src.c_str(), steps.c_str(), PATH_STEPS)) << what;
    std::string expected = read_file(ref);
    ASSERT_EQ(expected, read_file(fast)) << what;
    ASSERT_EQ(expected, read_file(steps)) << what;
  }
};

TEST_F(DocumentText, TheCorpus) {
  for (const auto& page : pages())
    for (const char* code : CODES) expect_same(page + "." + code + ".html", page + " " + code);
}

TEST_F(DocumentText, BuiltDocuments) {
  std::mt19937 rng(11);
  // The same text in each code: EUC-JP, ISO-2022-JP, Shift_JIS, UTF-8.
  const std::vector<std::vector<std::string>> words = {
      {"\xc6\xfc\xcb\xdc", "\x1b$B<B>l\x1b(B", "\x93\xfa\x96\x7b", "\xe6\x97\xa5\xe6\x9c\xac"},
      {"\xa5\xc6\xa5\xb9\xa5\xc8",
       "\x1b$B%F%9%H\x1b(B",
       "\x83\x65\x83\x58\x83\x67",
       "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"}};
  const char* const ascii[] = {"<p>",
                               "<b>",
                               "</b>",
                               "&amp;",
                               "<a href=x.html>",
                               "</a>",
                               "<pre>",
                               "</pre>",
                               "  ",
                               "<!-- c -->",
                               "word",
                               "<li>"};
  const char* const ends[] = {"\r\n", "\n", "\r"};
  for (int round = 0; round < 48; ++round) {
    int code = round % 4;
    const char* end = ends[(round / 4) % 3];
    std::string doc = "<html><body>";
    size_t size = round < 24 ? 2000 + rng() % 3000 : 131072 + rng() % 200;
    while (doc.size() < size) {
      int r = int(rng() % 10);
      if (r < 4) {
        doc += words[rng() % 2][code];
      } else if (r < 6) {
        doc += end;
      } else {
        doc += ascii[rng() % (sizeof ascii / sizeof *ascii)];
      }
    }
    std::string src = root / "doc.html";
    write_file(src, doc);
    expect_same(src, "round " + std::to_string(round));
    // With the code set, a document may end inside a character: its end
    // completes what it can.
    doc += words[0][code].substr(0, words[0][code].size() - 1);
    write_file(src, doc);
    uint16_t automatic = settings.kanji_code;
    settings.kanji_code = uint16_t(code == 0   ? CODE_EUC
                                   : code == 1 ? CODE_JIS
                                   : code == 2 ? CODE_SJIS
                                               : CODE_UTF8);
    expect_same(src, "cut, round " + std::to_string(round));
    settings.kanji_code = automatic;
  }
}

}  // namespace
}  // namespace velk
