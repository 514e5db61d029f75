// Fuzz target: whatever a server answers, a run stores at most one document,
// its file holds exactly the bytes its index entry counts, never more than
// arrived or than the length announced, and a failed fetch leaves no file.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz_file.h"
#include "index/index_file.h"
#include "retrieval/http_get.h"
#include "shell/config.h"
#include "testing/fake_net.h"

namespace {

std::string data_dir;

void set_up() {
  using namespace velk;
  std::string home = fuzz_path("home") + "/";
  data_dir = home + "netdata/";
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  default_settings(settings);
  settings.size_limit_kb = 0;  // nobody is there to answer the size question
  std::snprintf(home_dir, sizeof home_dir, "%s", home.c_str());
  std::snprintf(temp_dir, sizeof temp_dir, "%s", home.c_str());
  current_data_dir = data_dir.c_str();
  fuzz_write(home + "retr_lst", reinterpret_cast<const uint8_t*>("h/a\n"), 4);
}

// The length the reply announces, worked out apart from the client: its
// header lines (CR dropped anywhere, the first 1022 bytes of each) up to the
// first empty one; the last Content-Length counts.
bool announced(const std::string& reply, uint64_t& length) {
  bool found = false;
  size_t at = reply.find('\n');  // past the status line
  while (at != std::string::npos && at < reply.size()) {
    size_t lf = reply.find('\n', at + 1);
    std::string line = reply.substr(at + 1,
                                    lf == std::string::npos ? std::string::npos : lf - at - 1);
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (line.empty()) break;
    if (line.size() > 1022) line.resize(1022);
    if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
      found = true;
      length = 0;
      const char* p = line.c_str() + 15;
      while (*p == ' ' || *p == '\t') ++p;
      for (; *p >= '0' && *p <= '9' && length <= 0xFFFFFFFFu; ++p)
        length = length * 10 + uint64_t(*p - '0');
    }
    at = lf;
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velk;
  static bool ready = false;
  if (!ready) set_up();
  ready = true;
  std::error_code error;
  for (const auto& f : std::filesystem::directory_iterator(data_dir, error))
    std::filesystem::remove(f.path(), error);
  std::string reply(reinterpret_cast<const char*>(data), size);
  fake_net_reset();
  fake_net().replies.push_back({reply});
  int stored = retrieve_list((std::string(home_dir) + "retr_lst").c_str());
  int files = 0;
  for (const auto& f : std::filesystem::directory_iterator(data_dir, error))
    if (f.path().filename() != "index.tbl") ++files;
  if (stored != files || stored != index_count() || stored > 1) std::abort();
  if (last_run().lines.size() != 1 || last_run().lines[0].stored != (stored == 1)) std::abort();
  if (stored == 0) return 0;
  index_entry entry;
  if (!index_read_entry(entry, 0)) std::abort();
  uint64_t on_disk = std::filesystem::file_size(data_dir + entry.file_name, error);
  if (error || on_disk != entry.size || entry.size == 0 || entry.size > size) std::abort();
  uint64_t length = 0;
  if (announced(reply, length) && length != 0 && entry.size != length) std::abort();
  return 0;
}
