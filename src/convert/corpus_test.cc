// Real Japanese pages in all three codes: the copies and the converted texts must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/document_copy.h"
#include "convert/html_to_text.h"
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

}  // namespace
}  // namespace velk
