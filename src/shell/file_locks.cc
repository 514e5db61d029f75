// Locks of the home directory's shared files.
#include "shell/file_locks.h"

#include "shell/console.h"
#include "shell/file_util.h"
#include "shell/text_util.h"

namespace velk {

void report_busy(const char* path) {
  new_line();
  put_text("Busy: < ", false);
  put_text(path, false);
  put_text(" > is in use by another velk run; nothing was changed.", true);
  new_line();
}

bool take_file_lock(file_lock& lock, const char* path) {
  char lock_path[PATH_SIZE];
  // Four bytes are held back for the suffix, so a path cut to 125 characters still gets its whole
  // ".lck" within the 130 bytes.
  copy_text(lock_path, path, PATH_SIZE - 4);
  append_text(lock_path, ".lck", PATH_SIZE);
  if (lock.acquire(lock_path)) return true;
  // The report names the shared file, not its lock file.
  report_busy(path);
  return false;
}

}  // namespace velk
