// Index browser and erase on a large index: opening on the last page,
// paging back to the first, marking all, erasing every second entry.
// Prints one "step seconds" line per step and the peak resident memory.
//
// Usage: index_bench WORK_DIR ENTRIES
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "index/document_ops.h"
#include "index/index_browser.h"
#include "index/index_file.h"
#include "platform/services.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/keys.h"

namespace velk {
namespace {

// Scripted keys; the screen goes nowhere, as to a fast terminal.
class bench_console : public console {
 public:
  void write_dos(unsigned char) override { ++written; }
  void write_screen(unsigned char) override { ++written; }
  void flush() override {}
  bool key_waiting() override { return !keys.empty(); }
  int read_key() override {
    // An empty script gives Esc (27) on each call; front() on an empty deque would be undefined.
    if (keys.empty()) return 27;
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  void suspend() override {}
  void resume() override {}
  std::deque<int> keys;
  long long written = 0;
};

class no_process : public process {
 public:
  int run(const std::vector<std::string>&) override { return 0; }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fills index.tbl with n encoded entries and writes a two-byte file for each. The values depend on
// k alone, so equal ENTRIES give equal indexes: k = 5 is marked unread (5 % 3 is 2), with doc_type
// 1, size 1005 and the date 6, 6, 2002. data must end in a slash, as file names are appended
// directly.
void make_index(const std::string& data, int n) {
  static const char* const prefix[] = {"text", "text", "img", "img"};
  static const char* const ext[] = {".txt", ".htm", ".gif", ".jpg"};
  std::FILE* index = std::fopen((data + "index.tbl").c_str(), "wb");
  if (!index) std::exit(2);
  for (int k = 0; k < n; ++k) {
    index_entry e;
    e.unread = k % 3 ? UNREAD_MARK : 0;
    e.doc_type = int16_t(k % 4);
    std::snprintf(e.title, sizeof e.title, "Document %d of the benchmark", k + 1);
    std::snprintf(e.url, sizeof e.url, "http://h%d.example/page%d.html", k % 97, k);
    // Four neighbours share the number k / 4 and differ in extension, so names never collide: k =
    // 4 to 7 give text0001.txt, text0001.htm, img0001.gif and img0001.jpg.
    std::snprintf(e.file_name, sizeof e.file_name, "%s%04d%s", prefix[k % 4], k / 4, ext[k % 4]);
    e.size = uint32_t(1000 + k);
    e.date = {uint8_t(1 + k % 28), uint8_t(1 + k % 12), uint16_t(1997 + k % 10), 0};
    uint8_t raw[INDEX_ENTRY_SIZE];
    encode_index_entry(e, raw);
    std::fwrite(raw, 1, sizeof raw, index);
    std::FILE* doc = std::fopen((data + e.file_name).c_str(), "wb");
    if (doc) {
      std::fputs("x\n", doc);
      std::fclose(doc);
    }
  }
  std::fclose(index);
}

}  // namespace
}  // namespace velk

int main(int argc, char** argv) {
  using namespace velk;
  if (argc != 3) {
    std::fprintf(stderr, "usage: index_bench WORK_DIR ENTRIES\n");
    return 2;
  }
  std::string work = std::string(argv[1]) + "/";
  int n = std::atoi(argv[2]);
  std::string data = work + "netdata/";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(work + "tmp");

  bench_console con;
  no_process proc;
  sys().console = &con;
  sys().process = &proc;
  default_settings(settings);
  settings.flags &= uint16_t(~(OPT_CONFIRM_KEY | OPT_ASK_DELETE));
  std::snprintf(home_dir, sizeof home_dir, "%s", work.c_str());
  std::snprintf(temp_dir, sizeof temp_dir, "%stmp/", work.c_str());
  // data_dirs and current_data_dir point into this array, so it has to outlive the index calls
  // below.
  static char dirs[1][DATA_DIR_SIZE];
  std::snprintf(dirs[0], sizeof dirs[0], "%s", data.c_str());
  data_dirs = dirs;
  data_dir_total = 1;
  current_data_dir = dirs[0];
  select_output(MACHINE_DOS);

  make_index(data, n);
  // One mark byte per entry, shared by the steps. The loop before the erase writes marks[k] for
  // each k below n, so ENTRIES may be at most 32767.
  std::vector<char> marks(32767, 0);
  const int per_page = settings.screen_lines - 4;
  // Rounds up to count a partly filled last page: at 20 entries a page, 45 entries make (45 + 19)
  // / 20 = 3 pages.
  const int pages = (n + per_page - 1) / per_page;

  auto t = std::chrono::steady_clock::now();
  con.keys = {27};
  index_browser(marks.data(), true);
  std::printf("open_last_page %.6f\n", seconds_since(t));

  t = std::chrono::steady_clock::now();
  // Starting on the last page, pages - 1 presses reach the first: two for 3 pages. n must be
  // positive, or the count is negative before the cast.
  con.keys.assign(size_t(pages - 1), 'b');
  con.keys.push_back(27);
  index_browser(marks.data(), true);
  std::printf("page_to_first %.6f\n", seconds_since(t));

  t = std::chrono::steady_clock::now();
  con.keys = {'*', '\r'};
  int marked = index_browser(marks.data(), true);
  std::printf("mark_all %.6f\n", seconds_since(t));
  if (marked != n) std::fprintf(stderr, "marked %d of %d\n", marked, n);

  // Replaces the marks of the step before, outside the timed part. Even k are marked, so n = 5
  // loses entries 0, 2 and 4 and keeps 2, the n / 2 checked below.
  for (int k = 0; k < n; ++k) marks[size_t(k)] = k % 2 == 0 ? MARK : 0;
  t = std::chrono::steady_clock::now();
  bool erased = erase_documents(marks.data());
  std::printf("erase_every_second %.6f\n", seconds_since(t));
  if (!erased || index_count() != n / 2) std::fprintf(stderr, "erase left %d\n", index_count());

  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in kilobytes. It is the peak of the whole process, building the index
  // included.
  std::printf("peak_kb %ld\n", usage.ru_maxrss);
  return 0;
}
