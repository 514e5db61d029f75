// The file-system service of the host: existence, time stamps, attributes,
// free space, removal and renaming. File contents go through `file`.
#pragma once

#include <cstdint>

namespace velk {

struct file_time {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
};

// DOS attribute bits as the program judges them.
inline constexpr int ATTR_READONLY = 0x01;
inline constexpr int ATTR_HIDDEN = 0x02;
inline constexpr int ATTR_SYSTEM = 0x04;  // not a regular file or directory
inline constexpr int ATTR_DIRECTORY = 0x10;
inline constexpr int ATTR_ARCHIVE = 0x20;

/// Abstract so it can be mocked out for tests. The real one is posix_disk.
class disk {
 public:
  virtual ~disk() = default;
  virtual bool exists(const char* path) = 0;
  virtual bool modified_time(const char* path, file_time& time) = 0;
  // Free bytes on the drive of path (capped at 0xFFFFFFFF); false when the
  // query fails.
  virtual bool free_space(const char* path, uint32_t& bytes) = 0;
  // The size of the drive of path; false when it cannot be told.
  virtual bool total_space(const char*, uint64_t&) { return false; }
  // Attribute bits of an existing file, or -1 when it cannot be read.
  virtual int attributes(const char* path) = 0;
  virtual bool set_readonly(const char* path) = 0;
  // A normal file: owner read/write, others read.
  virtual bool set_normal(const char* path) = 0;
  virtual bool remove(const char* path) = 0;
  // Replaces an existing target.
  virtual bool rename(const char* from, const char* to) = 0;
};

}  // namespace velk
