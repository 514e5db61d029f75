// Fuzzes the HTML-to-text converter over whole documents, and compares its
// output with the block tests in front of the byte steps and without them,
// and the conversion of the document as its Shift_JIS copy comes with the
// conversion of the copy.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <string>

#include "convert/document_copy.h"
#include "convert/html_to_text.h"
#include "convert/kanji_code_scan.h"
#include "convert/tags.h"
#include "fuzz/fuzz_file.h"
#include "shell/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velk;
  static const std::string in = fuzz_path("html");
  static const std::string out = fuzz_path("text");
  if (size == 0) return 0;
  // The first byte sets the three options the converter reads.
  settings.flags = uint16_t(((data[0] & 1) ? OPT_LINK_BRACKET : 0) |
                            ((data[0] & 2) ? OPT_SHOW_IMAGES : 0) |
                            ((data[0] & 4) ? OPT_LEVEL_BULLETS : 0));
  fuzz_write(in, data + 1, size - 1);
  std::string texts[3];
  for (scan_path path : {PATH_STEPS, PATH_PLAIN, PATH_VECTOR}) {
    std::remove(out.c_str());
    // The alignment the end tag of center puts back lives as long as the
    // program: each run starts from the first one's.
    saved_alignment = ALIGN_NOLF;
    if (html_to_text(in.c_str(), out.c_str(), path) != 1) std::abort();
    std::FILE* f = std::fopen(out.c_str(), "rb");
    if (!f) std::abort();
    int c;
    while ((c = std::fgetc(f)) != EOF) texts[path] += char(c);
    std::fclose(f);
  }
  if (texts[0] != texts[1] || texts[0] != texts[2]) std::abort();
  // The input as a stored document in any code.
  static const std::string copy = fuzz_path("copy");
  std::string by_copy, direct;
  for (int way = 0; way < 2; ++way) {
    std::remove(out.c_str());
    std::remove(copy.c_str());
    saved_alignment = ALIGN_NOLF;
    if (way == 0) {
      if (!document_copy(in.c_str(), copy.c_str())) std::abort();
      if (html_to_text(copy.c_str(), out.c_str()) != 1) std::abort();
    } else if (document_to_text(in.c_str(), out.c_str()) != 1) {
      std::abort();
    }
    std::FILE* f = std::fopen(out.c_str(), "rb");
    if (!f) std::abort();
    int c;
    while ((c = std::fgetc(f)) != EOF) (way == 0 ? by_copy : direct) += char(c);
    std::fclose(f);
  }
  if (by_copy != direct) std::abort();
  return 0;
}
