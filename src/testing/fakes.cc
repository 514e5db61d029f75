// Test doubles of the host services and the common fixture.
#include "testing/fakes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/path.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/data_dirs.h"
#include "shell/list_view.h"
#include "shell/messages.h"

namespace velk {

bool fake_console::key_waiting() {
  // The PAUSE is used up by this one question: with PAUSE and then "a" queued, the first call says
  // no and the second says yes.
  if (!keys.empty() && keys.front() == PAUSE) {
    keys.pop_front();
    return false;
  }
  return !keys.empty();
}

int fake_console::read_key() {
  while (!keys.empty() && keys.front() == PAUSE) keys.pop_front();
  if (keys.empty()) {
    // Far past any sensible script: stop a runaway loop instead of spinning.
    if (++exhausted > 10000) std::abort();
    // 27 is Esc.
    return 27;
  }
  int k = keys.front();
  keys.pop_front();
  return k;
}

void fake_console::type(const std::string& text) {
  // Going through unsigned char keeps bytes from 0x80 up positive. As a signed char, 0xFE would be
  // -2 and be taken for PAUSE.
  for (unsigned char c : text) keys.push_back(c);
}

std::string fake_console::text() const {
  std::string out;
  for (char c : screen)
    if (c != '\r') out.push_back(c);
  return out;
}

bool fake_disk::exists(const char* path) { return posix_disk_instance().exists(path); }
bool fake_disk::modified_time(const char* path, file_time& time) {
  return posix_disk_instance().modified_time(path, time);
}
bool fake_disk::free_space(const char* path, uint32_t& bytes) {
  // The forced failure comes before a fixed value, and 0 is a valid fixed value meaning a full
  // disk.
  if (fail_free_space) return false;
  if (free_bytes >= 0) {
    bytes = uint32_t(free_bytes);
    return true;
  }
  return posix_disk_instance().free_space(path, bytes);
}
bool fake_disk::total_space(const char* path, uint64_t& bytes) {
  if (total_bytes >= 0) {
    bytes = uint64_t(total_bytes);
    return true;
  }
  return posix_disk_instance().total_space(path, bytes);
}
int fake_disk::attributes(const char* path) { return posix_disk_instance().attributes(path); }
bool fake_disk::set_readonly(const char* path) { return posix_disk_instance().set_readonly(path); }
bool fake_disk::set_normal(const char* path) { return posix_disk_instance().set_normal(path); }
bool fake_disk::remove(const char* path) {
  // Noted before the attempt, so the list also holds removals that failed.
  removed.push_back(path);
  return posix_disk_instance().remove(path);
}
bool fake_disk::rename(const char* from, const char* to) {
  // Recorded even when fail_rename then refuses the rename, so a test can see that it was tried.
  renamed.push_back(std::string(from) + " -> " + to);
  if (fail_rename) return false;
  return posix_disk_instance().rename(from, to);
}

int fake_process::run(const std::vector<std::string>& argv) {
  commands.push_back(argv);
  if (run_real) return posix_process_instance().run(argv);
  return status;
}

temp_directory::temp_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/velk-test-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so it needs a writable, zero-terminated
  // buffer rather than the string's constant bytes.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) std::abort();
  path_ = std::string(buf.data()) + "/";
}

temp_directory::~temp_directory() {
  // With an error code the filesystem calls report trouble without throwing, which matters because
  // an exception leaving a destructor ends the program.
  std::error_code ec;
  // Read-only files left by a failed test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator();
       it.increment(ec))
    if (!it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);  // never through a link
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened reads as an empty string, so a test that must tell the two apart
  // also needs path_exists.
  s << in.rdbuf();
  return s.str();
}

std::vector<std::vector<int>> list_pages_shown(const std::string& screen) {
  std::vector<std::vector<int>> pages;
  std::istringstream lines(screen);
  std::string line;
  // Matches optional blanks, a number and a bar at the start of a line: " 12|name" gives 12.
  // Numbered lines before the first page header belong to no page and are skipped.
  std::regex numbered(R"(^ *(\d+)\|)");
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line.rfind("Page ", 0) == 0)
      pages.emplace_back();
    else if (std::regex_search(line, m, numbered) && !pages.empty())
      pages.back().push_back(std::stoi(m[1]));
  }
  return pages;
}

std::vector<int> marked_numbers(const std::vector<char>& marks) {
  std::vector<int> out;
  for (size_t k = 0; k < marks.size(); ++k)
    if (marks[k] == MARK) out.push_back(int(k) + 1);
  return out;
}

std::vector<int> number_range(int from, int to) {
  std::vector<int> out;
  // Both ends are included; a from above to gives an empty list.
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

bool path_exists(const std::string& path) {
  struct stat st;
  // stat follows links, so a link whose target is gone counts as missing.
  return ::stat(path.c_str(), &st) == 0;
}

void velk_test::SetUp() {
  // The services are saved before the fakes replace them, so that TearDown can put back the whole
  // set.
  saved_ = sys();
  sys().console = &con;
  sys().disk = &dsk;
  sys().process = &proc;
  sys().clock = &clk;
  home_ = root.path() + "home/";
  std::filesystem::create_directories(home_ + "rc");
  std::filesystem::create_directories(home_ + "netdata");
  std::filesystem::create_directories(home_ + "tmp");
  std::strcpy(home_dir, home_.c_str());
  std::strcpy(temp_dir, (home_ + "tmp/").c_str());
  default_settings(settings);
  settings.flags &= uint16_t(~OPT_CONFIRM_KEY);
  settings.data_dir_count = 1;
  voice_mode = false;
  texts_.clear();
  for (int n = 0; n < MESSAGE_COUNT; ++n) texts_.push_back("<" + std::to_string(n) + ">");
  texts_[56] = ";<56>";  // the list header must be a comment, as a site's is
  rebuild_messages();
  extra_dirs_.clear();
  // The old array must be released before data_dirs is pointed at a new one. The new one has eight
  // zeroed rows, the limit add_data_dir checks against.
  release_data_dirs();
  data_dirs = new char[8][DATA_DIR_SIZE]();
  data_dir_total = 1;
  std::strcpy(data_dirs[0], (home_ + "netdata/").c_str());
  // This points into data_dirs, so it is valid only as long as that array is.
  current_data_dir = data_dirs[0];
  select_output(MACHINE_DOS);
}

void velk_test::TearDown() {
  release_data_dirs();
  // The array it pointed into has just been released, so it is moved to an empty constant string.
  current_data_dir = "";
  voice_mode = false;
  sys() = saved_;
  select_output(MACHINE_DOS);
}

void velk_test::set_message(int n, const std::string& text) {
  // at() throws for a number outside the table instead of writing past it.
  texts_.at(size_t(n)) = text;
  rebuild_messages();
}

void velk_test::rebuild_messages() {
  // The texts are laid end to end, each with its terminator, and message_table holds the offset of
  // each start. "<0>" takes 4 bytes, so message 1 starts at 4. Rebuilding everything is needed
  // because a text of another length shifts all those after it.
  std::memset(message_area, 0, sizeof message_area);
  size_t pos = 0;
  for (int n = 0; n < MESSAGE_COUNT; ++n) {
    const std::string& t = texts_[size_t(n)];
    // The terminator counts too; a set of texts that does not fit stops the test run rather than
    // overrunning the area.
    if (pos + t.size() + 1 > sizeof message_area) std::abort();
    message_table[n] = uint16_t(pos);
    std::memcpy(message_area + pos, t.c_str(), t.size() + 1);
    pos += t.size() + 1;
  }
}

std::string velk_test::add_data_dir(const std::string& name) {
  std::string dir = home_ + name + "/";
  std::filesystem::create_directories(dir);
  if (data_dir_total >= 8) std::abort();
  std::strcpy(data_dirs[data_dir_total++], dir.c_str());
  // The settings carry their own count, which has to follow data_dir_total.
  settings.data_dir_count = uint16_t(data_dir_total);
  // Adding a directory makes the first one current again, so data() keeps naming files there and
  // not in the new one.
  current_data_dir = data_dirs[0];
  return dir;
}

std::string velk_test::data(const std::string& name) const {
  // Built from the current directory at the time of the call, so the path changes once
  // current_data_dir is pointed elsewhere.
  return std::string(current_data_dir) + name;
}

}  // namespace velk
