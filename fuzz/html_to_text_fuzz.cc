// Fuzzes the HTML-to-text converter over whole documents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "convert/html_to_text.h"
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
  std::remove(out.c_str());
  if (html_to_text(in.c_str(), out.c_str()) != 1) std::abort();
  return 0;
}
