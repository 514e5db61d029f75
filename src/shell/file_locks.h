// The locks of the shared files of the home directory, and the one report
// of a file that another velk run keeps busy.
#pragma once

#include "platform/file_lock.h"

namespace velk {

// The lock of a file (retr_lst, bookmark.rc with bookmark.db): the lock file
// beside it, named after it with ".lck"; false, reported, while busy.
bool take_file_lock(file_lock& lock, const char* path);
void report_busy(const char* path);

}  // namespace velk
