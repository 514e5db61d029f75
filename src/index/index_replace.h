// The crash-safe replacement of a data directory's index under an intent record.
#pragma once

#include <string>
#include <vector>

#include "index/index_file.h"

namespace velk {

// Puts a new index in place of index.tbl so that a kill at any moment leaves
// the old state or the new one: under the directory's lock, an intent
// record (op, the temporary index, the files) goes on the disk first; write
// fills the temporary index (a unique "temp" of temp_directory) and puts it
// on the disk; then the record is committed, the new index renamed over the
// old (or copied over it from another drive), the files of data_dir named
// by files deleted, and the record removed. False, with nothing changed, when
// anything before the commit fails.
bool index_replace(const char* temp_directory, const char* op,
                   const std::vector<std::string>& files,
                   bool (*write)(const char* temp_path, void* context), void* context);
// index_replace with the entries for which keep returns true.
bool index_rewrite(const char* temp_directory,
                   bool (*keep)(const index_entry& entry, int k, void* context), void* context,
                   const char* op = "erase", const std::vector<std::string>& files = {});

}  // namespace velk
