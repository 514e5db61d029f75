// Today's pages: charset labels, UTF-8 and the EUC-JP kana and JIS X 0212
// sequences, and the Windows-31J table of the UTF-8 conversion.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "convert/document_copy.h"
#include "convert/kanji_code.h"
#include "convert/kanji_code_steps.h"
#include "shell/config.h"
#include "testing/fakes.h"

namespace velk {
namespace {

// Checks code detection and conversion to Shift_JIS against known byte strings, and the UTF-8
// table against iconv. The fixture's helpers write the bytes to a file and run the file-level
// calls on it, so the tests state just bytes and expected results. The table tests convert in
// memory instead and take iconv's CP932 converter as the reference. GETA, the Shift_JIS geta mark,
// is the expected output for a character that has no Shift_JIS form and for many broken sequences.
const std::string GETA = "\x81\xac";

class KanjiUtf8 : public velk_test {
 protected:
  std::string convert(const std::string& bytes, int code, int line_end = EOL_CRLF) {
    write_file(root / "in", bytes);
    // Without this, a conversion that wrote nothing would be compared with the previous case's
    // output.
    std::remove((root / "out").c_str());
    EXPECT_TRUE(code_convert((root / "in").c_str(), (root / "out").c_str(), code, line_end));
    return read_file(root / "out");
  }
  // A failed detection is reported here but does not stop the test; the caller then compares
  // whatever info holds, which is CODE_JIS unless code_detect changed it.
  int detect(const std::string& bytes) {
    write_file(root / "in", bytes);
    code_info info;
    EXPECT_TRUE(code_detect((root / "in").c_str(), info));
    return info.code;
  }
};

// B0 A1 reads as one EUC kanji or as two half-width katakana in Shift_JIS, so a label can tip the
// result: unlabelled it gives CODE_EUC, after a Shift_JIS label CODE_SJIS. The bytes must fit the
// label, so euc-jp before 82 A0 still gives CODE_SJIS, and of two fitting labels the first wins.
// C3 A9 is well formed as UTF-8 and as EUC, and UTF-8 goes first.
TEST_F(KanjiUtf8, Detects) {
  const std::string nihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // UTF-8
  // Filler of 1100 bytes puts a label beyond the first 1024 bytes, where it must no longer count.
  const std::string ascii_1100(1100, 'a');
  struct {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"UTF-8 text", "<p>" + nihongo + "\n", CODE_UTF8},
      {"a byte-order mark alone counts", "\xef\xbb\xbfplain\n", CODE_UTF8},
      {"both UTF-8 and EUC: UTF-8 first", "\xc3\xa9", CODE_UTF8},
      {"overlong is no UTF-8", "\xc0\xaf\xb0\xa1", CODE_EUC},
      {"surrogate is no UTF-8", "\xed\xa0\x80", CODE_EUC},
      {"cut at the end is no UTF-8", "\xe3\x81", CODE_SJIS},
      {"seven bits are JIS whatever the label",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\x1b$B0!",
       CODE_JIS},
      {"EUC kana pair", "\xa4\xa2\x8e\xb1", CODE_EUC},
      {"EUC JIS X 0212 triple", "\xb0\xa1\x8f\xa2\xed", CODE_EUC},
      {"broken kana pair", "\xa4\xa2\x8e\x41", CODE_SJIS},
      {"plain EUC", "\xb0\xa1\xa4\xa2", CODE_EUC},
      {"plain Shift_JIS", "\x82\xa0\x88\x9f", CODE_SJIS},
      {"meta charset", "<meta charset=\"Shift_JIS\">\xb1\xb2", CODE_SJIS},
      {"http-equiv",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-31j\">\xb0\xa1",
       CODE_SJIS},
      {"xml declaration", "<?xml version='1.0' encoding='x-sjis'?>\xb0\xa1", CODE_SJIS},
      {"case and blanks", "<META CHARSET = 'MS932'>\xb0\xa1", CODE_SJIS},
      {"cp932", "<meta charset=cp932>\xb0\xa1", CODE_SJIS},
      {"a label the bytes do not fit", "<meta charset=euc-jp>\x82\xa0", CODE_SJIS},
      {"utf-8 label on EUC", "<meta charset=utf-8>\xb0\xa1", CODE_EUC},
      {"labels in their order", "<meta charset=sjis><meta charset=euc-jp>\xb0\xa1", CODE_SJIS},
      {"labels in their order, reversed",
       "<meta charset=euc-jp><meta charset=sjis>\xb0\xa1",
       CODE_EUC},
      {"an unknown label", "<meta charset=latin1>\xb0\xa1", CODE_EUC},
      {"label past 1024 bytes", "<p>" + ascii_1100 + "<meta charset=sjis>\xb0\xa1", CODE_EUC},
      {"label outside a tag", "charset=sjis \xb0\xa1", CODE_EUC},
      {"0x80 and 0xA0 only", "\xa0\x80", CODE_JIS},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, detect(c.bytes)) << c.what;
}

// Bytes above 0x7F first met far into the file, and a character split
// between two reads.
TEST_F(KanjiUtf8, DetectsPastTheFirstRead) {
  std::string ascii(300000, 'a');
  EXPECT_EQ(CODE_UTF8, detect(ascii + "\xe3\x81\x82"));
  // The literal is split because a hex escape swallows the hex digits after it, and a is one. E3
  // 81 without a third byte is no UTF-8.
  EXPECT_EQ(CODE_SJIS,
            detect(ascii + "\xe3\x81"
                           "a"));
  EXPECT_EQ(CODE_EUC, detect(ascii + "\xb0\xa1\x8e\xb1"));
  // One good UTF-8 character must not settle the result: 82 A0 comes 300000 bytes later, is no
  // UTF-8 and turns it to Shift_JIS.
  EXPECT_EQ(CODE_SJIS, detect(ascii + "\xe3\x81\x82" + ascii + "\x82\xa0"));
  // The three-byte character starts at 131069 to 131072, so it ends right before the boundary at
  // 131072, is split after two bytes, is split after one, and last starts on the boundary.
  for (size_t at = (1 << 17) - 3; at < (1 << 17) + 1; ++at) {
    std::string s(at, 'a');
    EXPECT_EQ(CODE_UTF8, detect(s + "\xe6\x97\xa5" + ascii)) << at;
  }
}

TEST_F(KanjiUtf8, AForcedCodeWins) {
  // The inputs contradict the forced codes on purpose: E6 97 A5 is good UTF-8, and B0 A1 is not.
  settings.kanji_code = CODE_EUC;
  EXPECT_EQ(CODE_EUC, detect("\xe6\x97\xa5"));
  settings.kanji_code = CODE_UTF8;
  EXPECT_EQ(CODE_UTF8, detect("\xb0\xa1"));
  settings.kanji_code = 0;
}

// A well-formed character without a Shift_JIS form costs one geta mark whatever its length, so C3
// A9 and the four-byte F0 9F 98 80 give two marks together. A sequence cut short also gives one
// mark, and the byte that broke it is kept. Bytes that cannot start or continue a character give
// one mark each, hence three for the surrogate ED A0 80.
TEST_F(KanjiUtf8, ConvertsUtf8) {
  struct {
    const char* what;
    std::string in;
    std::string out;
    int line_end;
  } cases[] = {
      {"kanji and kana",
       "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\x82",
       "\x93\xfa\x96\x7b\x82\xa0",
       EOL_CRLF},
      {"line ends and tabs", "a\tb\nc\n", "a    b\r\nc\r\n", EOL_LF},
      {"CR line ends", "a\rb", "a\r\nb", EOL_CR},
      {"byte-order mark dropped",
       "\xef\xbb\xbf"
       "a",
       "a",
       EOL_CRLF},
      {"a later one is no mark", "a\xef\xbb\xbf", "a" + GETA, EOL_CRLF},
      {"NEC circled digit and roman numeral",
       "\xe2\x91\xa0\xe2\x85\xa0",
       "\x87\x40\x87\x54",
       EOL_CRLF},
      {"IBM extension", "\xe2\x85\xb0\xe9\xab\x99", "\xfa\x40\xfb\xfc", EOL_CRLF},
      {"half-width katakana", "\xef\xbd\xb1\xef\xbe\x9f", "\xb1\xdf", EOL_CRLF},
      {"yen sign", "\xc2\xa5", "\\", EOL_CRLF},
      {"no Shift_JIS form", "\xc3\xa9\xf0\x9f\x98\x80x", GETA + GETA + "x", EOL_CRLF},
      {"cut short",
       "\xe3\x81"
       "a",
       GETA + "a",
       EOL_CRLF},
      {"cut by the end", "a\xf0\x9f\x98", "a" + GETA, EOL_CRLF},
      {"stray bytes", "\xff\x80\xc0\xaf", GETA + GETA + GETA + GETA, EOL_CRLF},
      {"surrogate", "\xed\xa0\x80", GETA + GETA + GETA, EOL_CRLF},
      {"escape sequences dropped", "\x1b$Ba\x1b(Bb", "ab", EOL_CRLF},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, convert(c.in, CODE_UTF8, c.line_end)) << c.what;
}

// In 8E E0 A1 the byte E0 is no kana, so 8E alone becomes a geta mark and E0 A1 is read afresh as
// a pair, giving E0 9F. A triple cut by the end of the input leaves nothing, unlike a cut UTF-8
// character, which leaves a mark.
TEST_F(KanjiUtf8, ConvertsEucKanaAndJisX0212) {
  struct {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"kana pairs", "\x8e\xb1\x8e\xdf", "\xb1\xdf"},
      {"kana among kanji", "\xb0\xa1\x8e\xb1\xb0\xa1", "\x88\x9f\xb1\x88\x9f"},
      {"a triple is a geta mark",
       "\x8f\xa2\xed"
       "a",
       GETA + "a"},
      {"kana pair cut short",
       "\x8e"
       "a",
       GETA + "a"},
      {"kana pair with no kana", "\x8e\xe0\xa1", GETA + "\xe0\x9f"},
      {"triple cut short",
       "\x8f\xa2"
       "a",
       GETA + "a"},
      {"cut by the end", "a\x8f\xa2", "a"},
      {"other bytes below 0xA1 stay",
       "\x85"
       "a",
       "\x85"
       "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, convert(c.in, CODE_EUC)) << c.what;
}

TEST_F(KanjiUtf8, DocumentCopyOfUtf8) {
  write_file(root / "in", "\xef\xbb\xbf\xe3\x81\x82\n\xe2\x91\xa0\n");
  // No code or line end is passed in, so the expected bytes also depend on both being found from
  // the document.
  ASSERT_TRUE(document_copy((root / "in").c_str(), (root / "out").c_str()));
  EXPECT_EQ("\x82\xa0\r\n\x87\x40\r\n", read_file(root / "out"));
}

// One character through iconv's CP932 converter; empty when it has none.
std::string iconv_one(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open reports failure as -1 cast to its handle type, not as a null pointer.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char buffer[16];
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char* dst = buffer;
  size_t room = sizeof buffer;
  // iconv moves src and dst forward and counts left and room down, so dst - buffer is the length
  // written.
  size_t r = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  // Unread input counts as failure too, so a partly converted character is never returned.
  if (r == size_t(-1) || left != 0) return "";
  return std::string(buffer, size_t(dst - buffer));
}

std::string utf8_of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | cp >> 6);
    s += char(0x80 | (cp & 0x3F));
  } else {
    // Handles U+0800 to U+FFFF; a larger value would need four bytes, so callers stay below
    // 0x10000. U+65E5 gives E6 from its top four bits, then 97 and A5 from six bits each.
    s += char(0xE0 | cp >> 12);
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

std::string convert_memory(const std::string& in, int code) {
  code_converter cv(code, EOL_CRLF, fast_path());
  // The buffer is sized up front for what run and finish write together, and cut to the real
  // length at the end.
  std::string out(code_converter::out_size(in.size()), '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  size_t n = cv.run(reinterpret_cast<const unsigned char*>(in.data()), in.size(), o);
  // finish can still add bytes after the last input, so it writes behind those of run.
  n += cv.finish(o + n);
  out.resize(n);
  return out;
}

// Every character of the plane, one way: what the table writes is what
// iconv's CP932 writes, and a character iconv cannot write is a geta mark.
TEST(Cp932Table, EveryCharacterToShiftJis) {
  int mapped = 0;
  for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
    // Surrogates are not characters and have no well-formed UTF-8.
    if (cp >= 0xD800 && cp < 0xE000) continue;
    std::string u = utf8_of(cp);
    std::string expected = iconv_one("CP932", "UTF-8", u);
    if (expected.empty())
      expected = GETA;
    else
      ++mapped;
    // After a first character, so that U+FEFF is no byte-order mark.
    ASSERT_EQ("x" + expected, convert_memory("x" + u, CODE_UTF8)) << std::hex << cp;
  }
  // Guards against a run in which nearly all the expectations were geta marks.
  EXPECT_GT(mapped, 9000);
}

// And the other way: every Shift_JIS pair iconv reads comes back from its
// character as a pair that reads as the same character.
TEST(Cp932Table, EveryPairBackFromItsCharacter) {
  int pairs = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    // Between the two lead ranges, 81 to 9F and E0 to FC, lie the single-byte katakana, which the
    // loop after this one checks.
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      std::string sjis{char(lead), char(trail)};
      std::string u = iconv_one("UTF-8", "CP932", sjis);
      if (u.empty()) continue;
      ++pairs;
      std::string back = convert_memory(u, CODE_UTF8);
      // Characters are compared, not pairs, because CP932 holds some characters twice: EE EF and
      // FA 40 both read as U+2170, which comes back as FA 40.
      ASSERT_EQ(u, iconv_one("UTF-8", "CP932", back)) << std::hex << lead << " " << trail;
    }
  }
  // Each half-width katakana has a single code, so here the byte itself must come back.
  for (int kana = 0xA1; kana <= 0xDF; ++kana) {
    std::string one{char(kana)};
    EXPECT_EQ(one, convert_memory(iconv_one("UTF-8", "CP932", one), CODE_UTF8)) << kana;
  }
  // Unreadable pairs are skipped above, so this floor shows that the loop really compared pairs.
  EXPECT_GT(pairs, 9000);
}

}  // namespace
}  // namespace velk
