// Fuzzes detection and conversion of Japanese codes over whole files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "convert/kanji_code.h"
#include "fuzz/fuzz_file.h"
#include "shell/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velk;
  static const std::string in = fuzz_path("in");
  static const std::string out = fuzz_path("out");
  if (size == 0) return 0;
  // The first byte picks the code and line-end kind; the rest is the file.
  int code = 1 + data[0] % 3;
  int line_end = (data[0] / 3) % 3;
  fuzz_write(in, data + 1, size - 1);
  std::remove(out.c_str());
  code_info info;
  if (!code_detect(in.c_str(), info)) std::abort();
  if (info.code < 1 || info.code > 3 || info.line_end < 0 || info.line_end > 2) std::abort();
  if (!code_convert(in.c_str(), out.c_str(), code, line_end)) std::abort();
  std::FILE* f = std::fopen(out.c_str(), "rb");
  if (!f) std::abort();
  size_t n = 0;
  int c;
  while ((c = std::fgetc(f)) != EOF) ++n;
  std::fclose(f);
  // Nothing grows by more than four bytes per input byte (a TAB).
  if (n > 4 * (size - 1)) std::abort();
  return 0;
}
