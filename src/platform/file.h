// Buffered file access with the DOS text-mode conventions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace velk {

/// One open file. Modes are those of fopen with 'b' (bytes pass unchanged)
/// or 't' (text: CR LF reads as LF, LF writes as CR LF). Closed on destruction.
class file {
 public:
  file() = default;
  ~file() { close(); }
  file(const file&) = delete;
  file& operator=(const file&) = delete;
  file(file&& other) noexcept;
  file& operator=(file&& other) noexcept;

  // mode: "rb", "wb", "ab", "r+b", "a+b", "rt", "wt", "at", "a+t", "r+t".
  bool open(const char* path, const char* mode);
  bool is_open() const { return f_ != nullptr; }
  void close();

  // Like fgets: at most size - 1 bytes, the LF kept, NUL-terminated; false
  // at end of file with nothing read. A longer line arrives in parts.
  bool read_line(char* buffer, int size);
  // One byte (text mode: CR LF as LF), or -1 at end of file.
  int get_byte();
  size_t read(void* buffer, size_t count);
  // Returns the number of bytes written (before text-mode translation).
  size_t write(const void* buffer, size_t count);
  bool write_text(const char* text);  // NUL-terminated
  bool put_byte(int c);
  bool seek(uint32_t offset);
  bool seek_end();
  uint32_t tell();
  bool flush();
  // Flushes and asks the host to put the bytes on the disk itself.
  bool sync();
  bool error() const;
  std::FILE* handle() { return f_; }

 private:
  std::FILE* f_ = nullptr;
  bool text_ = false;
};

// Puts the bytes of the file at path on the disk.
bool sync_file(const char* path);
// Puts everything written to the drive of directory on the disk, at once:
// many new files cost one call.
bool sync_drive_of(const char* directory);
// Puts the directory entry of path (a new name, a rename) on the disk.
bool sync_directory_of(const char* path);

}  // namespace velk
