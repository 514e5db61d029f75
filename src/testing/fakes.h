// Test doubles of the host services and a fixture that installs them.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/services.h"

namespace velk {

// Takes queued keys and records everything written, DOS and screen alike.
class fake_console : public console {
 public:
  void write_dos(unsigned char c) override {
    screen.push_back(char(c));
    dos.push_back(char(c));
  }
  void write_screen(unsigned char c) override { screen.push_back(char(c)); }
  void flush() override {}
  // A PAUSE in the keys: the keys after it are typed later, so the first
  // test for a waiting key after the ones before it says no.
  static constexpr int PAUSE = -2;
  bool key_waiting() override;
  // Once the keys run out it answers Esc, so a forgotten key cannot hang a
  // test; exhausted counts those answers.
  int read_key() override;
  void suspend() override { ++suspended; }
  void resume() override { ++resumed; }
  bool is_terminal() override { return terminal; }

  // Queues the bytes of text as keys ("\r" Enter, "\x1b" Esc, "\b" backspace).
  void type(const std::string& text);
  void type_key(int code) { keys.push_back(code); }
  // The screen with CR removed, for comparisons by line.
  std::string text() const;
  void clear() {
    screen.clear();
    dos.clear();
  }

  std::deque<int> keys;
  std::string screen;  // every byte written
  std::string dos;     // bytes written through the DOS routine
  int exhausted = 0;
  int suspended = 0;
  int resumed = 0;
  bool terminal = false;  // true: a person types, as at a terminal
};

// Real files underneath; free space can be fixed, and removals are recorded.
class fake_disk : public disk {
 public:
  bool exists(const char* path) override;
  bool modified_time(const char* path, file_time& time) override;
  bool free_space(const char* path, uint32_t& bytes) override;
  bool total_space(const char* path, uint64_t& bytes) override;
  int attributes(const char* path) override;
  bool set_readonly(const char* path) override;
  bool set_normal(const char* path) override;
  bool remove(const char* path) override;
  bool rename(const char* from, const char* to) override;

  bool fail_free_space = false;
  long long free_bytes = -1;   // -1: the real answer
  long long total_bytes = -1;  // -1: the real answer
  bool fail_rename = false;    // rename fails and changes nothing
  std::vector<std::string> removed;
  std::vector<std::string> renamed;  // "from -> to"
};

// Records command lines; runs nothing unless run_real is set.
class fake_process : public process {
 public:
  int run(const std::vector<std::string>& argv) override;
  std::vector<std::vector<std::string>> commands;
  int status = 0;         // returned for every command
  bool run_real = false;  // hand the command to the real service instead
};

class fake_clock : public clock {
 public:
  void now(dos_date& date, dos_time& time) override {
    date = this->date;
    time = this->time;
  }
  dos_date date{12, 5, 1997, 1};
  dos_time time{10, 20, 30, 0};
};

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end.
class temp_directory {
 public:
  temp_directory();
  ~temp_directory();
  const std::string& path() const { return path_; }  // ends with '/'
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);

// The list views' screens: for each page header (a line starting "Page "),
// the numbers of the list lines shown under it.
std::vector<std::vector<int>> list_pages_shown(const std::string& screen);
// Numbers (from 1) of the marked bytes.
std::vector<int> marked_numbers(const std::vector<char>& marks);
std::vector<int> number_range(int from, int to);
std::string read_file(const std::string& path);
bool path_exists(const std::string& path);

// A ready program state for a test: a temporary home with rc/ and netdata/,
// home_dir, temp_dir (home/tmp/), one data directory, default settings with
// OPT_CONFIRM_KEY cleared, the fakes installed, and every message n reading
// "<n>" (56, the list header, ";<56>") unless set_message changes it.
// Restores everything in TearDown.
class velk_test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the text of one message (rebuilds the table).
  void set_message(int n, const std::string& text);
  // Adds a further data directory (created on disk), returns its path.
  std::string add_data_dir(const std::string& name);
  std::string home(const std::string& name = "") const { return home_ + name; }
  std::string data(const std::string& name = "") const;

  temp_directory root;
  fake_console con;
  fake_disk dsk;
  fake_process proc;
  fake_clock clk;

 private:
  void rebuild_messages();
  std::string home_;
  std::vector<std::string> texts_;
  std::vector<std::string> extra_dirs_;
  services saved_{};
};

}  // namespace velk
