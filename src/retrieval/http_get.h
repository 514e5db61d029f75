// The HTTP/1.0 client: fetches a list of URLs into the data directory.
#pragma once

#include <cstdint>

namespace velk {

// Returns the number of documents stored.
int retrieve_list(const char* list_path);
bool http_request(int16_t& doc_type, uint32_t& length, char* path, char* url);
bool http_save_body(const char* file_path, uint32_t& length);

}  // namespace velk
