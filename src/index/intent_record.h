// The intent record of a data directory: what an erase, move or sort is
// about to change, written and put on the disk before its first change and
// removed after its last, so that a run killed in between is finished or
// undone by the next one.
#pragma once

#include <string>
#include <vector>

#include "shell/file_util.h"

namespace velk {

inline constexpr const char* INTENT_NAME = "intent.rec";

struct intent_record {
  std::string op;                  // "erase", "move" or "sort"
  std::string temp;                // the new index, complete and on the disk at the commit
  std::string target;              // move: the directory the documents go to
  long target_size = -1;           // move: its index's size before, -1: none
  std::vector<std::string> files;  // erase: the documents; move: the sources
  int committed = -1;              // after the commit: how many of files go
};

// Writes the record into data_dir and syncs it; reported on failure.
bool intent_begin(const char* data_dir, const intent_record& record);
// The point of no return: from here on the operation is finished, never
// undone. count is the number of files to delete.
bool intent_commit(const char* data_dir, int count);
// The operation is complete: the record goes.
void intent_finish(const char* data_dir);
enum class intent_outcome { none, done, undone, stuck };
// Finishes (after the commit) or undoes (before it, or when the rename of the
// new index fails, which has changed nothing) an operation that left its
// record in data_dir. stuck: a copy over the index failed half way (reported)
// and the record stays, so that a later run does it again.
intent_outcome intent_recover(const char* data_dir);
// The directory an interrupted move in data_dir reaches into, or "".
std::string intent_move_target(const char* data_dir);
// The live operation's own end: true when it is done.
bool intent_complete(const char* data_dir);

// The index's own file names: kept by every operation on the directory.
bool is_index_file_name(const char* name);

}  // namespace velk
