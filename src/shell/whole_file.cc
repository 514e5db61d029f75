// Whole-file rewrites through a temporary file and a rename.
#include "shell/whole_file.h"

#include <cerrno>
#include <cstring>

#include "platform/path.h"
#include "shell/text_util.h"

namespace velk {

bool whole_file_writer::begin(const char* target, const char* mode) {
  abandon();
  copy_text(target_, target, PATH_SIZE);
  // The same directory, so the rename never crosses a drive.
  copy_text(temp_, target, PATH_SIZE);
  char* slash = std::strrchr(temp_, DIR_SEP);
  if (slash)
    slash[1] = '\0';
  else
    temp_[0] = '\0';
  append_text(temp_, "temp", PATH_SIZE);
  // Created exclusively: another velk run rewriting a file of the same
  // directory at the same moment must not share the temporary file.
  char base[PATH_SIZE];
  copy_text(base, temp_, PATH_SIZE);
  char exclusive[8];
  copy_text(exclusive, mode, int(sizeof exclusive) - 1);
  append_text(exclusive, "x", int(sizeof exclusive));
  for (int tries = 0; tries < 1000 && make_unique_name(temp_); ++tries) {
    if (out_.open(temp_, exclusive)) {
      active_ = true;
      return true;
    }
    if (errno != EEXIST) break;
    copy_text(temp_, base, PATH_SIZE);
  }
  file_error(FE_CREATE, target_);
  temp_[0] = '\0';
  return false;
}

bool whole_file_writer::commit() {
  if (!active_) return false;
  bool written = !out_.error() && out_.sync();
  out_.close();
  if (!written) {
    file_error(FE_WRITE, target_);
    abandon();
    return false;
  }
  if (!rename_file(temp_, target_)) {
    file_error(FE_CREATE, target_);
    abandon();
    return false;
  }
  active_ = false;
  sync_directory_of(target_);
  return true;
}

void whole_file_writer::abandon() {
  out_.close();
  if (active_) remove_file(temp_);
  active_ = false;
}

bool rewrite_whole_file(const char* target, const void* bytes, size_t size) {
  whole_file_writer w;
  if (!w.begin(target)) return false;
  if (w.out().write(bytes, size) != size) {
    file_error(FE_WRITE, target);
    return false;
  }
  return w.commit();
}

}  // namespace velk
