// Whole-file rewrites that never leave a file cut off: the new bytes go to a
// temporary file beside the target, which takes the target's place by one
// rename once all of it is on the disk.
#pragma once

#include "platform/file.h"
#include "shell/file_util.h"

namespace velk {

/// One rewrite of target. Until commit succeeds the old target (or none)
/// stays as it was; a rewrite dropped without commit leaves nothing behind.
class whole_file_writer {
 public:
  whole_file_writer() = default;
  ~whole_file_writer() { abandon(); }
  whole_file_writer(const whole_file_writer&) = delete;
  whole_file_writer& operator=(const whole_file_writer&) = delete;

  // Creates the temporary file ("temp.NNN" in the target's directory) with
  // the mode of file::open ("wb" or "wt"); the file error "create" with the
  // target's path on failure.
  bool begin(const char* target, const char* mode = "wb");
  file& out() { return out_; }
  // Flushes, syncs and renames over the target. A failed write, flush or
  // sync is the file error "write" with the target's path, a failed rename
  // "create"; then the temporary file is removed and the target kept.
  bool commit();
  // Removes the temporary file; the target stays as it was.
  void abandon();
  const char* temp_path() const { return temp_; }

 private:
  file out_;
  char target_[PATH_SIZE] = {};
  char temp_[PATH_SIZE] = {};
  bool active_ = false;
};

// The whole of bytes as the new content of target; reported on failure.
bool rewrite_whole_file(const char* target, const void* bytes, size_t size);

}  // namespace velk
