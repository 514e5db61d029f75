// URLs, document types and document file names, and the progress bar.
#pragma once

#include <cstdint>

namespace velk {

inline constexpr int DOC_PLAIN = 0;
inline constexpr int DOC_HTML = 1;
inline constexpr int DOC_GIF = 2;
inline constexpr int DOC_JPEG = 3;

inline constexpr int URL_SIZE = 129;  // 128 characters and NUL

// "plain", "html", "gif", "jpeg"; a text of our own for other codes.
const char* doc_type_name(int doc_type);
void url_split(const char* url, char* host, uint16_t& port, char* path);
// full_path: PATH_SIZE bytes; file_name: at least 13 bytes.
bool doc_file_name(char* full_path, char* file_name, const char* directory,
                   int doc_type, const char* url_path);
// The same, testing numbers from first on (a run that filled the numbers
// below first itself need not test them again); number receives the one
// taken.
bool doc_file_name_from(int first, int& number, char* full_path, char* file_name,
                        const char* directory, int doc_type, const char* url_path);
void progress_dots(uint32_t value, int mode);

}  // namespace velk
