// Code detection and conversion of one file, timed in this process: the
// file-level code_detect and code_convert (to /dev/null) as the reader runs
// them, and the in-memory steps with and without the fast scans (checked
// first to give the steps' answers).
// Prints "name seconds MB/s" lines, best of RUNS.
//
// Usage: kanji_bench FILE [RUNS [detect | convert]]   (only code_detect, or
// only the in-memory conversion with the vector scans, for a profiler)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/kanji_code.h"
#include "convert/kanji_code_steps.h"
#include "shell/config.h"

namespace velk {
namespace {

template <class F>
double best_of(int runs, F f) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    if (d.count() < best) best = d.count();
  }
  return best;
}

void report(const char* name, double seconds, size_t bytes) {
  std::printf("%-28s %9.4f %9.1f\n", name, seconds, double(bytes) / 1e6 / seconds);
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: kanji_bench FILE [RUNS]\n", stderr);
    return 2;
  }
  const char* path = argv[1];
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::perror(path);
    return 1;
  }
  std::string data;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
  std::fclose(f);
  default_settings(settings);
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  const size_t block = 1 << 17;
  std::vector<unsigned char> out(code_converter::out_size(block));
  auto convert_memory = [&](scan_path p, int code, int line_end) {
    code_converter cv(code, line_end, p);
    for (size_t at = 0; at < data.size(); at += block)
      cv.run(in + at, std::min(block, data.size() - at), out.data());
  };
  if (argc > 3 && std::string(argv[3]) == "detect") {
    code_info info;
    report("code_detect", best_of(runs, [&] { code_detect(path, info); }), data.size());
    return 0;
  }
  if (argc > 3 && std::string(argv[3]) == "convert") {
    code_info info;
    code_detect(path, info);
    report("memory convert, vector",
           best_of(runs, [&] { convert_memory(PATH_VECTOR, info.code, info.line_end); }),
           data.size());
    return 0;
  }

  code_info info;
  report("code_detect", best_of(runs, [&] { code_detect(path, info); }), data.size());
  std::printf("# code %d, line-end kind %d, %u line ends\n",
              info.code,
              info.line_end,
              unsigned(info.line_ends));
  report("code_convert",
         best_of(runs, [&] { code_convert(path, "/dev/null", info.code, info.line_end); }),
         data.size());

  // Detection's scan with the UTF-8 check on the same read, every form,
  // each first checked against the steps.
  static const char* const forms[] = {"steps", "plain", "vector", "wide"};
  struct detected {
    code_scan scan;
    bool utf8 = false;
  };
  auto detect_memory = [&](scan_path p) {
    detected d;
    code_check check(CODE_UTF8, p);
    for (size_t at = 0; at < data.size(); at += block)
      check.feed_scanning(d.scan, in + at, std::min(block, data.size() - at));
    d.utf8 = check.finish();
    return d;
  };
  detected ref = detect_memory(PATH_STEPS);
  for (scan_path p : {PATH_STEPS, PATH_PLAIN, PATH_VECTOR, PATH_WIDE}) {
    detected d = detect_memory(p);
    if (d.utf8 != ref.utf8 || d.scan.classes != ref.scan.classes || d.scan.kind != ref.scan.kind ||
        d.scan.count != ref.scan.count || d.scan.cr != ref.scan.cr) {
      std::printf("# %s: not the steps' answer\n", forms[p]);
      return 1;
    }
    report((std::string("memory scan+check, ") + forms[p]).c_str(),
           best_of(runs, [&] { detect_memory(p); }),
           data.size());
  }

  for (scan_path p : {PATH_STEPS, PATH_PLAIN, PATH_VECTOR}) {
    static const char* const names[] = {"steps only", "plain scans", "vector scans"};
    report((std::string("memory detect, ") + names[p]).c_str(),
           best_of(runs,
                   [&] {
                     code_scan sc;
                     for (size_t at = 0; at < data.size(); at += block)
                       sc.feed(in + at, std::min(block, data.size() - at), p);
                   }),
           data.size());
    report((std::string("memory convert, ") + names[p]).c_str(),
           best_of(runs, [&] { convert_memory(p, info.code, info.line_end); }),
           data.size());
  }
  return 0;
}

}  // namespace
}  // namespace velk

int main(int argc, char** argv) { return velk::run(argc, argv); }
