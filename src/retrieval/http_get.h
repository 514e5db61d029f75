// The HTTP/1.0 client: fetches a list of URLs into the data directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velk {

// Returns the number of documents stored.
int retrieve_list(const char* list_path);
bool http_request(int16_t& doc_type, uint32_t& length, char* path, char* url);
bool http_save_body(const char* file_path, uint32_t& length);

// What the last run made of each address line it read, in list order, so
// that the list can keep what failed.
struct line_outcome {
  std::string line;  // as read, without its line end
  bool stored = false;
  std::string reason;  // a few words when nothing was stored
};
struct run_report {
  std::vector<line_outcome> lines;
  bool ended = false;  // Esc ended the run before the end of the list
};
const run_report& last_run();
// A list line as the report keeps it: without its line end.
std::string report_line(const char* line);

}  // namespace velk
