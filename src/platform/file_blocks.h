// A whole file read once from start to end, in large blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velk {

/// Reads a file front to back for a scan. A regular file is seen through
/// mapped windows of it, so that its bytes are not copied out of the
/// system's cache; anything else is read into a buffer. Either way the
/// blocks are large and the memory held stays a few megabytes.
class file_blocks {
 public:
  file_blocks() = default;
  ~file_blocks() { close(); }
  file_blocks(const file_blocks&) = delete;
  file_blocks& operator=(const file_blocks&) = delete;

  // False (errno set) when the file cannot be opened or is a directory.
  bool open(const char* path);
  void close();
  // The next block and its length, valid until the next call; n is 0 at
  // the end of the file or on an error.
  const unsigned char* next(size_t& n);
  bool error() const { return error_; }

  static constexpr size_t WINDOW = size_t(1) << 21;
  static constexpr size_t BUFFER = size_t(1) << 17;

 private:
  void unmap();

  int fd_ = -1;
  bool error_ = false;
  bool mapped_ = false;  // the file is read through windows
  uint64_t offset_ = 0;  // of the next window
  void* view_ = nullptr;
  size_t view_size_ = 0;
  unsigned char* buffer_ = nullptr;
};

}  // namespace velk
