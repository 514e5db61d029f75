// Shared file operations and the one wording of file errors.
#pragma once

#include <cstdint>

namespace velk {

inline constexpr int PATH_SIZE = 130;  // 129 characters and the NUL

inline constexpr int FE_OPEN = 0;
inline constexpr int FE_CREATE = 1;
inline constexpr int FE_APPEND = 2;
inline constexpr int FE_WRITE = 3;

void rc_path(char* target, const char* name);
uint32_t disk_free(const char* path);
bool check_disk_space(const char* path, uint32_t count);
uint32_t file_size(const char* path);
bool file_exists(const char* path);
bool is_newer(const char* first, const char* second);  // names in rc/
bool make_unique_name(char* base);                     // 130-byte buffer
void file_error(int verb, const char* path);
bool copy_file(const char* source, const char* target);
void report_no_memory(const char* text);
bool remove_file(const char* path);
bool rename_file(const char* from, const char* to);
// directory + name, cut to PATH_SIZE - 1 characters.
void join_path(char* target, const char* directory, const char* name);
// A fresh working name temp_dir + base + ".NNN" in a PATH_SIZE buffer; the
// "create" file error when none is free.
bool temp_file_name(char* path, const char* base);
// Working files never outlive the operation that made them.
void discard_file(const char* path);

}  // namespace velk
