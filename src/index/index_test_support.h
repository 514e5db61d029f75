// Test helpers shared by the index tests: entries and index files on disk.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "index/index_file.h"
#include "testing/fakes.h"
// After fakes.h: config.h's temp_dir hides the class of the same name.
#include "shell/config.h"

namespace velk {

// A viewer or print command that keeps a copy of the file it is given (the
// first word after the program that names a file), since the working file is
// gone afterwards.
class copying_process : public process {
 public:
  int run(const std::vector<std::string>& argv) override {
    commands.push_back(argv);
    if (fail_start) return -1;
    for (size_t i = 1; i < argv.size(); ++i) {
      if (path_exists(argv[i])) {
        seen.push_back(read_file(argv[i]));
        break;
      }
    }
    return 0;
  }
  std::vector<std::vector<std::string>> commands;
  std::vector<std::string> seen;
  bool fail_start = false;
};

inline index_entry test_entry(const std::string& title, int doc_type = 1, uint32_t size = 1234,
                              bool unread = true) {
  index_entry e;
  e.unread = unread ? UNREAD_MARK : 0;
  e.doc_type = int16_t(doc_type);
  std::strncpy(e.title, title.c_str(), 80);
  std::string url = "http://h/" + title;
  std::strncpy(e.url, url.c_str(), 128);
  e.size = size;
  e.date = {12, 5, 1997, 1};
  e.time = {10, 20, 30, 0};
  return e;
}

inline std::string encoded_entry(const index_entry& e) {
  uint8_t raw[INDEX_ENTRY_SIZE];
  encode_index_entry(e, raw);
  return std::string(reinterpret_cast<char*>(raw), INDEX_ENTRY_SIZE);
}

inline void write_index(const std::string& path, const std::vector<index_entry>& entries) {
  std::string bytes;
  for (const index_entry& e : entries) bytes += encoded_entry(e);
  write_file(path, bytes);
}

inline std::vector<index_entry> read_index(const std::string& path) {
  std::string bytes = read_file(path);
  std::vector<index_entry> out;
  for (size_t at = 0; at + INDEX_ENTRY_SIZE <= bytes.size(); at += INDEX_ENTRY_SIZE) {
    index_entry e;
    decode_index_entry(reinterpret_cast<const uint8_t*>(bytes.data() + at), e);
    out.push_back(e);
  }
  return out;
}

inline std::vector<std::string> titles(const std::vector<index_entry>& entries) {
  std::vector<std::string> out;
  for (const index_entry& e : entries) out.push_back(e.title);
  return out;
}

}  // namespace velk
