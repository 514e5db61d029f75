// Fuzzes detection and conversion of Japanese codes over whole files, and
// compares the fast scans with the byte-by-byte steps over the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/kanji_code.h"
#include "convert/kanji_code_steps.h"
#include "fuzz/fuzz_file.h"
#include "shell/config.h"

namespace {

using namespace velk;

// Converts data in blocks of the given sizes (cycled), then the end.
std::string convert(const uint8_t* data, size_t size, int code, int line_end, scan_path path,
                    const std::vector<size_t>& sizes) {
  code_converter cv(code, line_end, path);
  std::string out;
  std::vector<unsigned char> block;
  size_t at = 0;
  for (size_t k = 0; at < size; ++k) {
    size_t n = sizes[k % sizes.size()];
    if (n > size - at) n = size - at;
    block.resize(code_converter::out_size(n));
    out.append(reinterpret_cast<const char*>(block.data()), cv.run(data + at, n, block.data()));
    at += n;
  }
  unsigned char end[4];
  out.append(reinterpret_cast<const char*>(end), cv.finish(end));
  return out;
}

code_scan scan(const uint8_t* data, size_t size, scan_path path, const std::vector<size_t>& sizes) {
  code_scan sc;
  size_t at = 0;
  for (size_t k = 0; at < size; ++k) {
    size_t n = sizes[k % sizes.size()];
    if (n > size - at) n = size - at;
    sc.feed(data + at, n, path);
    at += n;
  }
  return sc;
}

// Whether data is well formed in code, checked in blocks of the given sizes
// (cycled) on the scan's read, and that scan.
bool check_scanning(const uint8_t* data, size_t size, int code, scan_path path,
                    const std::vector<size_t>& sizes, code_scan& sc) {
  code_check check(code, path);
  size_t at = 0;
  for (size_t k = 0; at < size; ++k) {
    size_t n = sizes[k % sizes.size()];
    if (n > size - at) n = size - at;
    check.feed_scanning(sc, data + at, n);
    at += n;
  }
  return check.finish();
}

bool same(const code_scan& a, const code_scan& b) {
  return a.classes == b.classes && a.kind == b.kind && a.count == b.count && a.cr == b.cr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string in = fuzz_path("in");
  static const std::string out = fuzz_path("out");
  if (size < 2) return 0;
  // The first byte picks the code and line-end kind, the second the block
  // sizes of the fast runs (one long enough for the longest block tests);
  // the rest is the file.
  int code = 1 + data[0] % 4;
  int line_end = (data[0] / 4) % 3;
  std::vector<size_t> sizes = {size_t(1 + data[1] % 97),
                               size_t(16 * (1 + data[1] / 97)),
                               1,
                               size_t(160 + 4 * data[1])};
  const uint8_t* body = data + 2;
  size_t n = size - 2;

  const std::vector<size_t> whole = {n ? n : 1};
  std::string ref = convert(body, n, code, line_end, PATH_STEPS, whole);
  code_scan ref_scan = scan(body, n, PATH_STEPS, whole);
  for (scan_path path : {PATH_PLAIN, PATH_VECTOR, PATH_WIDE}) {
    if (convert(body, n, code, line_end, path, sizes) != ref) std::abort();
    if (convert(body, n, code, line_end, path, whole) != ref) std::abort();
  }
  for (scan_path path : {PATH_PLAIN, PATH_VECTOR, PATH_WIDE}) {
    if (!same(scan(body, n, path, sizes), ref_scan)) std::abort();
    if (!same(scan(body, n, path, whole), ref_scan)) std::abort();
  }
  // The checks on the scan's read: the code picked, and UTF-8 as detection
  // tries it first.
  for (int checked : {code, CODE_UTF8}) {
    code_check ref_check(checked, PATH_STEPS);
    ref_check.feed(body, n);
    bool fits = ref_check.finish();
    for (scan_path path : {PATH_PLAIN, PATH_VECTOR, PATH_WIDE}) {
      code_scan in_pieces, in_one;
      if (check_scanning(body, n, checked, path, sizes, in_pieces) != fits) std::abort();
      if (check_scanning(body, n, checked, path, whole, in_one) != fits) std::abort();
      if (!same(in_pieces, ref_scan) || !same(in_one, ref_scan)) std::abort();
    }
  }

  fuzz_write(in, body, n);
  std::remove(out.c_str());
  code_info info;
  if (!code_detect(in.c_str(), info)) std::abort();
  if (info.code < 1 || info.code > 4 || info.line_end < 0 || info.line_end > 2) std::abort();
  if (info.line_end != ref_scan.kind || info.line_ends != ref_scan.count) std::abort();
  if (!code_convert(in.c_str(), out.c_str(), code, line_end)) std::abort();
  std::FILE* f = std::fopen(out.c_str(), "rb");
  if (!f) std::abort();
  std::string written;
  int c;
  while ((c = std::fgetc(f)) != EOF) written += char(c);
  std::fclose(f);
  if (written != ref) std::abort();
  // Nothing grows by more than four bytes per input byte (a TAB).
  if (written.size() > 4 * n + 2) std::abort();
  return 0;
}
