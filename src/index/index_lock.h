// The lock of a data directory, held by every operation that appends to or
// rewrites its index.tbl, for one short stretch that never waits for the
// user.
#pragma once

#include "platform/file_lock.h"

namespace velk {

inline constexpr const char* INDEX_LOCK_NAME = "index.lck";

/// Taking it waits a bounded time for another velk, then reports that the
/// index is busy; once taken, an erase, move or sort that an earlier run left
/// half done is finished or undone first.
class index_lock {
 public:
  // False, reported, when the directory stays busy or cannot be settled.
  bool take(const char* data_dir);
  // Only when no other run holds it; false, silently, when one does.
  bool try_take(const char* data_dir);
  bool held() const { return lock_.held(); }

 private:
  file_lock lock_;
};

// Every data directory settled, as at start-up; the ones another run is
// busy with are its business.
void recover_data_dirs();

}  // namespace velk
