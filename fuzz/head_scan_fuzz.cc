// Fuzz target: the head scan of a whole document keeps its results within their fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "convert/head_scan.h"
#include "fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velk;
  static const std::string in = fuzz_path("head");
  fuzz_write(in, data, size);
  link_record head;
  if (head_scan(in.c_str(), head) != 1) std::abort();
  if (strnlen(head.label, sizeof head.label) > 80 || strnlen(head.url, sizeof head.url) > 128)
    std::abort();
  return 0;
}
