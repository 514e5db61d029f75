// Data-directory locks and the settling of interrupted operations.
#include "index/index_lock.h"

#include "index/intent_record.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/file_locks.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {
bool index_lock::take(const char* data_dir) {
  char path[PATH_SIZE];
  join_path(path, data_dir, INDEX_LOCK_NAME);
  if (!lock_.acquire(path)) {
    char index[PATH_SIZE];
    join_path(index, data_dir, "index.tbl");
    report_busy(index);
    return false;
  }
  if (intent_recover(data_dir) == intent_outcome::stuck) {
    lock_.release();
    return false;
  }
  return true;
}

bool index_lock::try_take(const char* data_dir) {
  char path[PATH_SIZE];
  join_path(path, data_dir, INDEX_LOCK_NAME);
  if (!lock_.acquire(path, 0)) return false;
  if (intent_recover(data_dir) == intent_outcome::stuck) {
    lock_.release();
    return false;
  }
  return true;
}

void recover_data_dirs() {
  for (int i = 0; i < data_dir_total; ++i) {
    // A lock file left by a killed run goes with the next release.
    char intent[PATH_SIZE], lock_file[PATH_SIZE];
    join_path(intent, data_dirs[i], INTENT_NAME);
    join_path(lock_file, data_dirs[i], INDEX_LOCK_NAME);
    if (!file_exists(intent) && !file_exists(lock_file)) continue;
    index_lock lock;
    lock.try_take(data_dirs[i]);
  }
}

}  // namespace velk
