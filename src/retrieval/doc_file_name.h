// Document types and the numbered names of the document files.
#pragma once

namespace velk {

inline constexpr int DOC_PLAIN = 0;
inline constexpr int DOC_HTML = 1;
inline constexpr int DOC_GIF = 2;
inline constexpr int DOC_JPEG = 3;

// "plain", "html", "gif", "jpeg"; a text of our own for other codes.
const char* doc_type_name(int doc_type);
// full_path: PATH_SIZE bytes; file_name: at least 13 bytes.
bool doc_file_name(char* full_path, char* file_name, const char* directory, int doc_type,
                   const char* url_path);
// The same, testing numbers from first on (a run that filled the numbers
// below first itself need not test them again); number receives the one
// taken.
bool doc_file_name_from(int first, int& number, char* full_path, char* file_name,
                        const char* directory, int doc_type, const char* url_path);

}  // namespace velk
