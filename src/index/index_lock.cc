// Data-directory locks and the settling of interrupted operations.
#include "index/index_lock.h"

#include <cstring>
#include <string>

#include "index/intent_record.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/file_locks.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

// An interrupted move changed its target directory too: that one is
// locked as well while the move is finished or undone.
bool settle(const char* data_dir, int wait_ms) {
  std::string target = intent_move_target(data_dir);
  file_lock target_lock;
  if (!target.empty()) {
    char path[PATH_SIZE];
    join_path(path, target.c_str(), INDEX_LOCK_NAME);
    if (!target_lock.acquire(path, wait_ms)) {
      if (wait_ms > 0) {
        join_path(path, target.c_str(), "index.tbl");
        report_busy(path);
      }
      return false;
    }
  }
  return intent_recover(data_dir) != intent_outcome::stuck;
}

// The other data directories' interrupted operations first: undoing a move
// there may reach into this one, which must not have changed meanwhile.
void settle_others(const char* data_dir) {
  if (!data_dirs) return;
  for (int i = 0; i < data_dir_total; ++i) {
    if (std::strcmp(data_dirs[i], data_dir) == 0) continue;
    char intent[PATH_SIZE];
    join_path(intent, data_dirs[i], INTENT_NAME);
    if (!file_exists(intent)) continue;
    index_lock other;
    other.try_take(data_dirs[i]);
  }
}

}  // namespace

bool index_lock::take(const char* data_dir) {
  settle_others(data_dir);
  char path[PATH_SIZE];
  join_path(path, data_dir, INDEX_LOCK_NAME);
  if (!lock_.acquire(path)) {
    char index[PATH_SIZE];
    join_path(index, data_dir, "index.tbl");
    report_busy(index);
    return false;
  }
  if (!settle(data_dir, lock_wait_ms())) {
    lock_.release();
    return false;
  }
  return true;
}

bool index_lock::try_take(const char* data_dir) {
  char path[PATH_SIZE];
  join_path(path, data_dir, INDEX_LOCK_NAME);
  if (!lock_.acquire(path, 0)) return false;
  if (!settle(data_dir, 0)) {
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
