// The fast scans of detection and conversion against the byte-by-byte
// steps: over the corpus, over random inputs built to sit on the edges of
// the scanned blocks, and with one planted byte at every offset of a block.
#include "convert/kanji_code_steps.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testing/fakes.h"

namespace velk {
namespace {

const scan_path FAST[] = {PATH_PLAIN, PATH_VECTOR, PATH_WIDE};
// The forms the block tests themselves have.
const scan_path BLOCK_FORMS[] = {PATH_PLAIN, PATH_VECTOR};
const int CODES[] = {CODE_JIS, CODE_SJIS, CODE_EUC, CODE_UTF8};
const int LINE_ENDS[] = {EOL_CRLF, EOL_CR, EOL_LF};

// The classes of one byte, written out apart from the code under test.
int classes_of(unsigned char c) {
  return (c >= 0x80 ? CLASS_HIGH : 0) | (c >= 0x81 && c < 0xA0 ? CLASS_C1 : 0) |
         (c >= 0xA1 ? CLASS_A1 : 0);
}

const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Block sizes to cut an input into: whole, or random sizes that are now
// and then a multiple of 16 or long enough for the longest block tests.
std::vector<size_t> cuts(const std::string& s, std::mt19937& rng, bool whole) {
  std::vector<size_t> sizes;
  if (whole) {
    sizes.push_back(s.size());
    return sizes;
  }
  for (size_t done = 0; done < s.size();) {
    unsigned kind = rng() % 8;
    size_t k = kind < 2 ? 16 * (1 + rng() % 8) : kind == 2 ? 160 + rng() % 800 : 1 + rng() % 150;
    if (k > s.size() - done) k = s.size() - done;
    sizes.push_back(k);
    done += k;
  }
  return sizes;
}

std::string convert(const std::string& s, int code, int line_end, scan_path path,
                    const std::vector<size_t>& sizes) {
  code_converter cv(code, line_end, path);
  std::string out;
  size_t at = 0;
  for (size_t k : sizes) {
    std::string block(code_converter::out_size(k), '\0');
    auto* o = reinterpret_cast<unsigned char*>(block.data());
    out.append(block.data(), cv.run(bytes(s) + at, k, o));
    at += k;
  }
  std::string end(4, '\0');
  out.append(end.data(), cv.finish(reinterpret_cast<unsigned char*>(end.data())));
  return out;
}

code_scan scan(const std::string& s, scan_path path, const std::vector<size_t>& sizes) {
  code_scan sc;
  size_t at = 0;
  for (size_t k : sizes) {
    sc.feed(bytes(s) + at, k, path);
    at += k;
  }
  return sc;
}

void expect_same_scans(const std::string& s, std::mt19937& rng, const std::string& what) {
  std::vector<size_t> whole = cuts(s, rng, true);
  code_scan ref = scan(s, PATH_STEPS, whole);
  for (scan_path path : FAST) {
    for (bool w : {true, false}) {
      code_scan got = scan(s, path, cuts(s, rng, w));
      ASSERT_EQ(ref.classes, got.classes) << what << " path " << path;
      ASSERT_EQ(ref.kind, got.kind) << what << " path " << path;
      ASSERT_EQ(ref.count, got.count) << what << " path " << path;
      ASSERT_EQ(ref.cr, got.cr) << what << " path " << path;
    }
  }
}

// s converted from code by every fast form, cut in random pieces, against
// the steps, for every line end.
void expect_same_conversion(const std::string& s, int code, std::mt19937& rng,
                            const std::string& what) {
  for (int line_end : LINE_ENDS) {
    std::string ref = convert(s, code, line_end, PATH_STEPS, cuts(s, rng, true));
    for (scan_path path : FAST) {
      for (bool w : {true, false}) {
        ASSERT_EQ(ref, convert(s, code, line_end, path, cuts(s, rng, w)))
            << what << " code " << code << " line end " << line_end << " path " << path;
      }
    }
  }
}

void expect_same_conversions(const std::string& s, std::mt19937& rng, const std::string& what) {
  for (int code : CODES) expect_same_conversion(s, code, rng, what);
}

void expect_same_scan(const code_scan& ref, const code_scan& got, const std::string& what) {
  ASSERT_EQ(ref.classes, got.classes) << what;
  ASSERT_EQ(ref.kind, got.kind) << what;
  ASSERT_EQ(ref.count, got.count) << what;
  ASSERT_EQ(ref.cr, got.cr) << what;
}

// The checks of well-formed bytes give the steps' answer however the bytes
// come and whichever form of the block tests runs, alone or on the scan's
// read.
void expect_same_checks(const std::string& s, std::mt19937& rng, const std::string& what,
                        const std::vector<size_t>& more = {}) {
  code_scan ref_scan = scan(s, PATH_STEPS, {s.size()});
  for (int code : CODES) {
    code_check ref(code, PATH_STEPS);
    ref.feed(bytes(s), s.size());
    for (scan_path path : FAST) {
      std::vector<std::vector<size_t>> ways = {cuts(s, rng, false), cuts(s, rng, true)};
      if (!more.empty()) ways.push_back(more);
      for (const auto& sizes : ways) {
        code_check parts(code, path);
        code_check fused(code, path);
        code_scan sc;
        // The sizes over again to the end.
        for (size_t at = 0, j = 0; at < s.size(); ++j) {
          size_t k = std::min(sizes[j % sizes.size()], s.size() - at);
          parts.feed(bytes(s) + at, k);
          fused.feed_scanning(sc, bytes(s) + at, k);
          at += k;
        }
        std::string where = what + " code " + std::to_string(code) + " path " +
                            std::to_string(path) + " in " + std::to_string(sizes.size());
        ASSERT_EQ(ref.finish(), parts.finish()) << where;
        ASSERT_EQ(ref.finish(), fused.finish()) << where << " with the scan";
        expect_same_scan(ref_scan, sc, where + " with the check");
      }
    }
  }
}

// Text made of the pieces the scans stop at or run over.
std::string boundary_input(std::mt19937& rng, size_t size) {
  std::string s;
  auto any = [&](int lo, int hi) { return char(lo + int(rng() % unsigned(hi - lo + 1))); };
  while (s.size() < size) {
    switch (rng() % 16) {
      case 0:
        s += std::string(rng() % 80, any('a', 'z'));
        break;
      case 1:
        s += '\n';
        break;
      case 2:
        s += '\r';
        break;
      case 3:
        s += "\r\n";
        break;
      case 4:
        s += '\t';
        break;
      case 5: {
        static const char* const escapes[] =
            {"\x1b$B", "\x1b(B", "\x1b(J", "\x1b$(D", "\x1bx", "\x1b$", "\x1b"};
        s += escapes[rng() % 7];
        break;
      }
      case 6:
        for (int k = int(rng() % 12); k >= 0; --k) s += {any(0xA1, 0xFE), any(0xA1, 0xFE)};
        break;
      case 7:
        s += {any(0x81, 0x9F), any(0x40, 0xFC)};
        break;
      case 8:
        s += {char(0x8E), any(0xA1, 0xDF)};
        break;
      case 9:
        s += {char(0x8F), any(0xA1, 0xFE), any(0xA1, 0xFE)};
        break;
      case 10:
        for (int k = int(rng() % 8); k >= 0; --k)
          s += {char(0xE3), any(0x81, 0x83), any(0x80, 0xBF)};
        break;
      case 11:
        s += {any(0xC2, 0xDF), any(0x80, 0xBF)};
        break;
      case 12:
        s += {char(0xF0), any(0x90, 0xBF), any(0x80, 0xBF), any(0x80, 0xBF)};
        break;
      case 13:
        s += any(0, 255);
        break;
      case 14:
        for (int k = int(rng() % 10); k >= 0; --k) s += {any(0x21, 0x7E), any(0x21, 0x7E)};
        break;
      default:
        s += {char(0xE3), any(0x80, 0xBF)};
        break;  // a sequence cut short
    }
  }
  return s;
}

TEST(KanjiSteps, RandomInputsOnTheBlockEdges) {
  std::mt19937 rng(12);
  for (int round = 0; round < 300; ++round) {
    std::string s = boundary_input(rng, 1 + rng() % 600);
    expect_same_scans(s, rng, "round " + std::to_string(round));
    expect_same_conversions(s, rng, "round " + std::to_string(round));
    expect_same_checks(s, rng, "round " + std::to_string(round));
  }
}

TEST(KanjiSteps, WellFormedBytes) {
  struct {
    int code;
    std::string bytes;
    bool ok;
  } cases[] = {
      {CODE_UTF8, "a\xe3\x81\x82\xc3\xa9\xf0\x9f\x98\x80\xef\xbb\xbf", true},
      {CODE_UTF8, "\xe3\x81", false},
      {CODE_UTF8, "\xe0\x80\x80", false},
      {CODE_UTF8, "\xf4\x90\x80\x80", false},
      {CODE_UTF8, "\xed\x9f\xbf", true},
      {CODE_UTF8, "\xed\xa0\x80", false},
      {CODE_EUC, "\xb0\xa1\x8e\xb1\x8f\xa2\xed", true},
      {CODE_EUC, "\x8e\xe0", false},
      {CODE_EUC, "\xb0\xff", false},
      {CODE_EUC, "\xb0", false},
      {CODE_SJIS, "\x88\x9f\xb1\xe0\x40\xfc\xfc", true},
      {CODE_SJIS, "\x88\x7f", false},
      {CODE_SJIS, "\x80", false},
      {CODE_SJIS, "\xa0", false},
      {CODE_JIS, "\x1b$B0!", true},
      {CODE_JIS, "\xb1", false},
  };
  for (const auto& c : cases) {
    code_check check(c.code);
    check.feed(bytes(c.bytes), c.bytes.size());
    EXPECT_EQ(c.ok, check.finish()) << c.code << " " << c.bytes;
  }
}

// Shift_JIS bytes in UTF-8.
std::string to_utf8(const std::string& sjis) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == iconv_t(-1)) return "";
  std::string out(sjis.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(sjis.data());
  size_t in_left = sjis.size();
  char* o = out.data();
  size_t out_left = out.size();
  size_t r = iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  if (r == size_t(-1)) return "";
  out.resize(out.size() - out_left);
  return out;
}

TEST(KanjiSteps, TheCorpus) {
  std::mt19937 rng(14);
  std::vector<std::string> files = {std::string(VELK_SOURCE_DIR) +
                                    "/src/convert/testdata/upload_piece"};
  for (const char* dir : {"/../shared/corpus/", "/../../shared/corpus/"}) {
    std::string d = std::string(VELK_SOURCE_DIR) + dir;
    if (path_exists(d + "checkit.euc-jp.html")) {
      for (const char* p : {"checkit", "index", "upload"}) files.push_back(d + p);
      break;
    }
  }
  for (const auto& f : files) {
    for (const char* code : {".euc-jp.html", ".iso-2022-jp.html", ".shift_jis.html"}) {
      std::string s = read_file(f + code);
      ASSERT_FALSE(s.empty()) << f + code;
      expect_same_scans(s, rng, f + code);
      expect_same_conversions(s, rng, f + code);
      expect_same_checks(s, rng, f + code);
    }
    // The same pages in UTF-8, read in whole blocks and in odd pieces.
    std::string utf8 = to_utf8(read_file(f + ".shift_jis.html"));
    ASSERT_FALSE(utf8.empty()) << f;
    expect_same_scans(utf8, rng, f + " in UTF-8");
    expect_same_checks(utf8, rng, f + " in UTF-8", {64, 4096, 1 << 17});
  }
}

// One byte planted at every offset of a long run: the scans must see it
// wherever it falls in their blocks.
TEST(KanjiSteps, APlantedByteAtEveryOffset) {
  std::mt19937 rng(9);
  const unsigned char planted[] =
      {0x81, 0x8E, 0x9F, 0x80, 0xA0, 0xA1, 0xE3, 0xFF, '\n', '\r', 0x1B, '\t'};
  for (const char* run : {"a", "\xb0\xa1", "\x1b$B0!"}) {
    std::string base;
    while (base.size() < 3 * CHUNK) base += run;
    for (unsigned char b : planted) {
      for (size_t at = 0; at < 2 * CHUNK + 1; ++at) {
        std::string s = base;
        s[at] = char(b);
        std::string what = "byte " + std::to_string(b) + " at " + std::to_string(at) + " in " + run;
        code_scan ref = scan(s, PATH_STEPS, cuts(s, rng, true));
        // The classes the steps find are those of the bytes.
        int classes = 0;
        for (unsigned char c : s) classes |= classes_of(c);
        ASSERT_EQ(classes, ref.classes) << what;
        expect_same_scans(s, rng, what);
        expect_same_conversions(s, rng, what);
        expect_same_checks(s, rng, what);
      }
    }
  }
}

// Text like ordinary Japanese prose in EUC-JP or JIS, the kind the 64-byte
// blocks and runs take whole, with now and then a piece they must leave to
// the steps: a TAB, a kana or JIS X 0212 sequence, a lone or odd first
// byte, a line end or blank in two-byte mode, another escape sequence, a
// pair run longer than a block.
std::string text_like_input(std::mt19937& rng, bool jis, size_t size) {
  std::string s;
  auto any = [&](int lo, int hi) { return char(lo + int(rng() % unsigned(hi - lo + 1))); };
  auto pairs = [&](int count) {
    std::string p;
    for (int k = 0; k < count; ++k) p += {any(0x21, 0x7E), any(0x21, 0x7E)};
    if (!jis)
      for (char& c : p) c = char(c | 0x80);
    return p;
  };
  bool two = false;
  while (s.size() < size) {
    unsigned r = rng() % 64;
    if (r < 24) {
      if (jis && two) s += "\x1b(B", two = false;
      s += std::string(1 + rng() % 40, any('a', 'z'));
      if (rng() % 3 == 0) s += ' ';
    } else if (r < 44) {
      if (jis && !two) s += "\x1b$B", two = true;
      s += pairs(1 + int(rng() % (r == 43 ? 60 : 14)));
    } else if (r < 54) {
      if (jis && two && rng() % 8) s += "\x1b(B", two = false;
      s += rng() % 8 ? "\n" : rng() % 2 ? "\r\n" : "\r";
    } else {
      static const char* const odd[] = {"\t",
                                        "\x8e\xb1",
                                        "\x8f\xa2\xb0",
                                        "\xb0",
                                        "\x80",
                                        "\xff",
                                        "\x1b(J",
                                        "\x1b$@",
                                        "\x1b(B",
                                        "\x1b$B",
                                        "\x1b",
                                        "\x21"};
      const char* piece = odd[rng() % 12];
      s += piece;
      if (piece[0] == 0x1B && piece[1] != 0) two = piece[1] == '$';
    }
  }
  return s;
}

TEST(KanjiSteps, TextLikeInputs) {
  std::mt19937 rng(21);
  for (int round = 0; round < 400; ++round) {
    bool jis = round % 2 != 0;
    std::string s = text_like_input(rng, jis, 200 + rng() % 3000);
    std::string what = "round " + std::to_string(round);
    // Shift_JIS takes the EUC-like text as bytes of its own.
    int code = jis ? CODE_JIS : round % 4 == 0 ? CODE_SJIS : CODE_EUC;
    expect_same_conversion(s, code, rng, what);
  }
}

// Text the 64-byte blocks take whole with line ends at chosen offsets of
// each block: none to six, side by side, at a block's first and last
// bytes, between pairs that a block's end cuts; in EUC-JP and in JIS
// one-byte text, the blocks starting at either parity, the line ends LFs,
// CRs or both.
TEST(KanjiSteps, LineEndsInBlocks) {
  std::mt19937 rng(31);
  std::vector<std::vector<int>> placed = {{},
                                          {0},
                                          {63},
                                          {62},
                                          {62, 63},
                                          {61, 63},
                                          {61, 62, 63},
                                          {60, 61, 62, 63},
                                          {0, 1, 2, 3},
                                          {31, 32},
                                          {30, 31, 32, 33, 34},
                                          {1, 63},
                                          {20, 40, 63},
                                          {0, 20, 40, 62},
                                          {5, 15, 25, 35, 45, 55}};
  for (int round = 0; round < 300; ++round) {
    std::vector<int> at;
    for (int k = int(rng() % 6); k >= 0; --k) at.push_back(int(rng() % 64));
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    placed.push_back(at);
  }
  auto any = [&](int lo, int hi) { return char(lo + int(rng() % unsigned(hi - lo + 1))); };
  for (size_t round = 0; round < placed.size(); ++round) {
    for (bool jis : {false, true}) {
      for (int shift : {0, 1}) {
        const size_t blocks = 6;
        std::vector<bool> end(blocks * 64, false);
        for (size_t b = 0; b < blocks; ++b)
          for (int k : placed[round]) end[b * 64 + size_t(k)] = true;
        int kind = int(rng() % 3);  // LFs, CRs, or either
        std::string s(size_t(shift), 'x');
        if (jis) s += rng() % 2 ? "\x1b(B" : "";
        for (size_t j = 0; j < end.size();) {
          if (end[j]) {
            s += kind == 0 ? '\n' : kind == 1 ? '\r' : rng() % 2 ? '\n' : '\r';
            ++j;
          } else if (!jis && j + 1 < end.size() && !end[j + 1] && rng() % 4 != 0) {
            s += {any(0xA1, 0xFE), any(0xA1, 0xFE)};
            j += 2;
          } else if (jis && j + 8 < end.size() && rng() % 40 == 0) {
            s += "\x1b$B";
            s += {any(0x21, 0x7E), any(0x21, 0x7E)};
            s += "\x1b(B";
            j += 8;
          } else {
            s += any('a', 'z');
            ++j;
          }
        }
        // Room after the blocks for the longest look ahead.
        s += std::string(160, 'y');
        int code = jis ? CODE_JIS : CODE_EUC;
        std::string what = "round " + std::to_string(round) + (jis ? " JIS" : " EUC") + " shift " +
                           std::to_string(shift) + " kind " + std::to_string(kind);
        expect_same_conversion(s, code, rng, what);
      }
    }
  }
}

// Every pair of bytes from 0xA1 to 0xFF, in EUC and as JIS rows and cells,
// at either alignment to the blocks.
TEST(KanjiSteps, EveryPair) {
  std::mt19937 rng(2);
  std::string euc, jis = "\x1b$B";
  for (int a = 0xA1; a <= 0xFF; ++a) {
    for (int b = 0xA1; b <= 0xFF; ++b) {
      euc += {char(a), char(b)};
      jis += {char(a - 0x80), char(b - 0x80)};
    }
  }
  for (const std::string& s : {euc, "x" + euc, jis, "x" + jis}) {
    for (int code : {CODE_EUC, CODE_JIS}) {
      std::string ref = convert(s, code, EOL_CRLF, PATH_STEPS, cuts(s, rng, true));
      for (scan_path path : FAST) {
        ASSERT_EQ(ref, convert(s, code, EOL_CRLF, path, cuts(s, rng, true))) << code;
        ASSERT_EQ(ref, convert(s, code, EOL_CRLF, path, cuts(s, rng, false))) << code;
      }
    }
  }
}

// UTF-8 made of the characters the block test takes and the ones it does
// not, with one byte planted at every offset of a block.
TEST(KanjiSteps, Utf8Checks) {
  std::mt19937 rng(4);
  const char* const chars[] = {"a",
                               " ",
                               "\xe3\x81\x82",
                               "\xe6\x97\xa5",
                               "\xef\xbc\x81",
                               "\xc3\xa9",
                               "\xe0\xa4\x80",
                               "\xed\x9f\xbf",
                               "\xf0\x9f\x98\x80"};
  for (int round = 0; round < 400; ++round) {
    std::string s;
    while (s.size() < 100) s += chars[rng() % (round % 2 ? 9 : 5)];
    expect_same_checks(s, rng, "round " + std::to_string(round));
  }
  // Short pieces planted at every offset of two blocks of valid text.
  const char* const planted[] = {"\x80",
                                 "\xbf",
                                 "\xc0",
                                 "\xe3",
                                 "\xed",
                                 "\xf5",
                                 "\xff",
                                 "A",
                                 "\xe3\x80",
                                 "\x80\x80",
                                 "A\x80",
                                 "\xe3"
                                 "A\x80",
                                 "\xe0\x80",
                                 "\xed\xa0"};
  for (const char* base : {"\xe3\x81\x82", "ab\xe6\x97\xa5", "\xef\xbc\x81x"}) {
    std::string s;
    while (s.size() < 64) s += base;
    for (const char* piece : planted) {
      for (size_t at = 0; at < 40; ++at) {
        std::string t = s;
        t.replace(at, std::strlen(piece), piece);
        expect_same_checks(t, rng, std::string("planted at ") + std::to_string(at));
      }
    }
  }
}

// Every kind of sequence, well formed or not, at every offset across the
// edges of two blocks, and cut by the end of a piece or of the bytes.
TEST(KanjiSteps, Utf8SequencesOnBlockEdges) {
  std::mt19937 rng(15);
  const char* const pieces[] = {"\xc2\x80",
                                "\xdf\xbf",
                                "\xe0\xa0\x80",
                                "\xe3\x81\x82",
                                "\xed\x9f\xbf",
                                "\xee\x80\x80",
                                "\xef\xbb\xbf",
                                "\xf0\x90\x80\x80",
                                "\xf3\xbf\xbf\xbf",
                                "\xf4\x8f\xbf\xbf",
                                "\xc0\x80",
                                "\xc1\xbf",
                                "\xe0\x80\x80",
                                "\xe0\x9f\xbf",
                                "\xed\xa0\x80",
                                "\xed\xbf\xbf",
                                "\xf0\x80\x80\x80",
                                "\xf0\x8f\xbf\xbf",
                                "\xf4\x90\x80\x80",
                                "\xf5\x80\x80\x80",
                                "\xf8\x80\x80\x80",
                                "\xfe",
                                "\xff",
                                "\x80",
                                "\xbf\xbf",
                                "\xc3",
                                "\xe3\x81",
                                "\xe3",
                                "\xf0\x9f\x98",
                                "\xe3\x81\x82\x80",
                                "\xc3\xa9\xa9",
                                "\xe3\x41\x82"};
  // Well-formed text of the characters the block test takes.
  std::string base;
  const char* const common[] = {"a", "\n", "\xe3\x81\x82", "\xe6\x97\xa5", "\xc3\xa9", "\r\n"};
  while (base.size() < 4 * CHUNK) base += common[rng() % 6];
  for (const char* piece : pieces) {
    size_t len = std::strlen(piece);
    for (size_t at = CHUNK - 8; at < 2 * CHUNK + 8; ++at) {
      std::string t = base.substr(0, at) + piece + base.substr(at);
      std::string what = "piece of " + std::to_string(len) + " bytes at " + std::to_string(at);
      // Cut inside the piece, at the block edge, and at the end of the bytes.
      expect_same_checks(t, rng, what, {at + 1, CHUNK, 2 * CHUNK});
      expect_same_checks(t, rng, what, {CHUNK});
      expect_same_checks(t.substr(0, at + len), rng, what + " at the end");
      expect_same_checks(t.substr(0, at + len - 1), rng, what + " cut at the end");
    }
  }
}

// A class first met far into the bytes, after the scans have seen the others.
TEST(KanjiSteps, ClassesMetLate) {
  std::mt19937 rng(16);
  for (const char* run : {"a", "\xb0\xa1", "\x82\xa0", "\xe3\x81\x82"}) {
    std::string base;
    while (base.size() < 30000) base += run;
    for (unsigned char b : {0x80, 0x81, 0x9F, 0xA0, 0xA1, 0xFF}) {
      std::string s = base;
      s[s.size() - 100] = char(b);
      expect_same_scans(s, rng, "byte " + std::to_string(b) + " after " + run);
    }
  }
}

TEST(KanjiSteps, LineEndsOnChunkEdges) {
  std::mt19937 rng(3);
  // Runs of line ends long enough for the counts gathered by lanes to be
  // added up many times over.
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string s;
    while (s.size() < 40000) s += end;
    expect_same_scans(s, rng, std::string("run of ") + end);
    expect_same_checks(s + "\xe3\x81\x82" + s, rng, std::string("run of ") + end);
  }
  // A LF far after a CR LF and before a long run without line ends: the
  // LF decides the kind wherever the scan adds up its counts.
  for (size_t lf_at : {CHUNK * 5, CHUNK * 126 + 3, CHUNK * 127, CHUNK * 130 + 9, CHUNK * 300}) {
    for (size_t tail : {size_t(10), CHUNK * 127, CHUNK * 130, CHUNK * 254 + 7, CHUNK * 400}) {
      std::string s = "ab\r\n" + std::string(lf_at, 'x') + "\n" + std::string(tail, 'y');
      expect_same_scans(s, rng, "LF at " + std::to_string(lf_at) + " " + std::to_string(tail));
      expect_same_scans(s + "\r", rng, "and a CR at the end");
      // The CR the last byte of a chunk.
      std::string t = s + std::string(CHUNK - 1 - s.size() % CHUNK, 'z') + "\r";
      expect_same_scans(t, rng, "and a CR at the end of a chunk");
      expect_same_scans(s + "\r\r", rng, "and a CR line end at the end");
    }
  }
  for (size_t at = CHUNK - 3; at < CHUNK + 3; ++at) {
    for (const char* end : {"\r", "\r\n", "\r\r", "\r\r\n", "\n", "\n\r"}) {
      std::string s(2 * CHUNK, 'x');
      s.replace(at, std::strlen(end), end);
      expect_same_scans(s, rng, std::string("line end at ") + std::to_string(at));
      expect_same_scans(s.substr(0, at + std::strlen(end)), rng, "at the end");
    }
  }
}

// What utf8_common64 answers, walked byte by byte: -1 for false, else the
// continuation bytes left owing.
int common_utf8(const unsigned char* p, int owed) {
  for (int k = 0; k < 64; ++k) {
    unsigned char c = p[k];
    bool cont = c >= 0x80 && c <= 0xBF;
    if (owed > 0) {
      if (!cont) return -1;
      --owed;
    } else if (c >= 0xE1 && c <= 0xEF && c != 0xED) {
      owed = 2;
    } else if (c >= 0xC2 && c <= 0xDF) {
      owed = 1;
    } else if (c >= 0x80) {
      return -1;
    }
  }
  return owed;
}

TEST(KanjiSteps, Utf8BlockTest) {
  std::mt19937 rng(8);
  const unsigned char alphabet[] = {0x41, 0x80, 0xBF, 0xE3, 0xED, 0xEF, 0xE0, 0xC3};
  for (int round = 0; round < 200000; ++round) {
    unsigned char block[64];
    // Mostly valid text with now and then a byte out of place.
    for (int k = 0; k < 64;) {
      if (rng() % 16 == 0) {
        block[k++] = alphabet[rng() % (round % 2 ? 4 : 8)];
      } else if (rng() % 2 && k + 3 <= 64) {
        block[k++] = 0xE3;
        block[k++] = 0x81;
        block[k++] = 0xBF;
      } else {
        block[k++] = 0x41;
      }
    }
    if (round % 3 == 0)
      for (auto& c : block) c = alphabet[rng() % (round % 2 ? 4 : 8)];
    for (int owed : {0, 1, 2}) {
      int want = common_utf8(block, owed);
      for (scan_path path : BLOCK_FORMS) {
        int got = owed;
        bool ok = utf8_common64(block, got, path);
        ASSERT_EQ(want >= 0, ok) << round;
        if (ok) {
          ASSERT_EQ(want, got) << round;
        }
      }
    }
  }
}

// The block tests themselves, both forms, against the byte classes.
TEST(KanjiSteps, BlockTestsAgree) {
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    unsigned char block[CHUNK];
    for (auto& c : block) {
      unsigned r = rng();
      // Random bytes, mostly one letter, or all above 0xA0.
      c = static_cast<unsigned char>(round % 3 == 0   ? r
                                     : round % 3 == 1 ? (r % 4 == 0 ? r >> 8 : 'a')
                                                      : 0xA1 + r % 95);
      if (round % 7 == 0 && r % 16 == 0) c = 0x9F;
    }
    struct {
      uint64_t lf = 0, cr = 0;
      int classes = 0;
    } want;
    for (size_t k = 0; k < CHUNK; ++k) {
      if (block[k] == '\n') want.lf |= uint64_t(1) << k;
      if (block[k] == '\r') want.cr |= uint64_t(1) << k;
      want.classes |= classes_of(block[k]);
    }
    for (scan_path path : BLOCK_FORMS) {
      chunk_scan chunks(path);
      uint64_t lf = 0, cr;
      int owed = -1;
      // After a CR, so that the LF mask comes too.
      ASSERT_EQ(want.lf != 0, chunks.ends<false>(block, owed, true, lf, cr));
      ASSERT_EQ(want.lf, lf);
      ASSERT_EQ(want.cr, cr);
      ASSERT_EQ(want.classes, chunks.classes()) << round;
      ASSERT_EQ(uint64_t(std::popcount(want.lf)), chunks.lfs()) << round;
      bool above = true;
      for (int k = 0; k < 16; ++k) above = above && block[k] > 0xA0;
      ASSERT_EQ(above, block_test(stop_set{}, path).all_above_a0(block));
      for (int owed : {0, 1, 2}) {
        int plain = owed, vector = owed;
        ASSERT_EQ(utf8_common64(block, plain, PATH_PLAIN), utf8_common64(block, vector, path));
        ASSERT_EQ(plain, vector);
      }
      // Eight pairs by arithmetic are the steps' pairs.
      unsigned char pairs[16];
      if (block_test(stop_set{}, path).euc_pairs(block, pairs)) {
        std::string s(reinterpret_cast<const char*>(block), 16);
        ASSERT_EQ(convert(s, CODE_EUC, EOL_CRLF, PATH_STEPS, {16}),
                  std::string(reinterpret_cast<char*>(pairs), 16));
      } else {
        bool in_range = true;
        for (int k = 0; k < 16; ++k) in_range = in_range && block[k] >= 0xA1 && block[k] <= 0xFE;
        ASSERT_TRUE(path == PATH_PLAIN || !in_range) << round;
      }
      // JIS pairs: the steps' pairs in two-byte mode, by whole pairs up to
      // the first byte that is no row or cell.
      unsigned char jis[16], shifted[16];
      for (int k = 0; k < 16; ++k) shifted[k] = static_cast<unsigned char>(block[k] - 0x80);
      for (const unsigned char* b :
           {static_cast<const unsigned char*>(block), static_cast<const unsigned char*>(shifted)}) {
        unsigned rows = 0;
        while (rows < 16 && b[rows] >= 0x21 && b[rows] <= 0x7E) ++rows;
        unsigned k = block_test(stop_set{}, path).jis_pairs(b, jis);
        ASSERT_EQ(rows & ~1u, k) << round;
        std::string s = "\x1b$B" + std::string(reinterpret_cast<const char*>(b), k);
        ASSERT_EQ(convert(s, CODE_JIS, EOL_CRLF, PATH_STEPS, {s.size()}),
                  std::string(reinterpret_cast<char*>(jis), k))
            << round;
      }
      for (unsigned char eol : {0x00, 0x0A, 0x0D}) {
        for (bool high : {false, true}) {
          stop_set stops{eol, high};
          unsigned k = 0;
          while (k < 16 && !is_stop(block[k], stops)) ++k;
          ASSERT_EQ(k, block_test(stops, path).first_stop(block));
        }
      }
    }
  }
}

}  // namespace
}  // namespace velk
