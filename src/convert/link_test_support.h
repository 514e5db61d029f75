// Link files for tests: records made from rows and read back as rows.
#pragma once

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "convert/link_record.h"
#include "testing/fakes.h"

namespace velk {

// Builds 212-byte link records from plain values and turns a whole link file back into rows, so
// that a test can compare contents as a list.
inline std::string encoded(int kind, const std::string& label, const std::string& url) {
  link_record r;
  r.kind = uint16_t(kind);
  // At most 80 bytes go in, so the zero that link_record starts with stays in the 81st and ends a
  // longer label.
  std::strncpy(r.label, label.c_str(), 80);
  std::strncpy(r.url, url.c_str(), 128);
  uint8_t raw[LINK_RECORD_SIZE];
  encode_link_record(r, raw);
  return std::string(reinterpret_cast<char*>(raw), sizeof raw);
}

struct link_row {
  int kind;
  std::string label;
  std::string url;
  bool operator==(const link_row&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const link_row& r) {
  return out << "{" << r.kind << ", \"" << r.label << "\", \"" << r.url << "\"}";
}

inline std::vector<link_row> read_links(const std::string& path) {
  std::string bytes = read_file(path);
  std::vector<link_row> out;
  // A tail shorter than one record is left out: 430 bytes give two rows.
  for (size_t at = 0; at + LINK_RECORD_SIZE <= bytes.size(); at += LINK_RECORD_SIZE) {
    link_record r;
    decode_link_record(reinterpret_cast<const uint8_t*>(bytes.data() + at), r);
    out.push_back({r.kind, r.label, r.url});
  }
  return out;
}

}  // namespace velk
