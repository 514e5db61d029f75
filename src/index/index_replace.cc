// The crash-safe replacement of a data directory's index under an intent record.
#include "index/index_replace.h"

#include "index/index_lock.h"
#include "index/intent_record.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/path.h"
#include "shell/config.h"
#include "shell/file_util.h"
#include "shell/text_util.h"

namespace velk {

// Runs one change of the index from lock to cleanup. The write callback fills a uniquely named
// temporary file while the old index stays in place, and the record decides which of the two
// survives. The lock is a local held until return, so recovery after a failed commit runs under it
// too. index_rewrite takes the same path, with write_kept as its callback.
bool index_replace(const char* temp_directory, const char* op,
                   const std::vector<std::string>& files,
                   bool (*write)(const char* temp_path, void* context), void* context) {
  index_lock lock;
  if (!lock.take(current_data_dir)) return false;
  char temp_path[PATH_SIZE];
  join_path(temp_path, temp_directory, "temp");
  if (!make_unique_name(temp_path)) {
    file_error(FE_CREATE, temp_path);
    return false;
  }
  intent_record record;
  record.op = op;
  record.temp = temp_path;
  record.files = files;
  if (!intent_begin(current_data_dir, record)) return false;
  if (!write(temp_path, context)) {
    discard_file(temp_path);
    // The record goes after the temporary file: a kill between the two still leaves the name by
    // which the next run can find that file.
    intent_finish(current_data_dir);
    return false;
  }
  test_step_pause();
  if (!intent_commit(current_data_dir, int(files.size()))) {
    intent_recover(current_data_dir);
    return false;
  }
  // The rest is what the next run would do if this one were killed now.
  return intent_complete(current_data_dir);
}

namespace {

// Carries the typed predicate through the single void pointer that index_replace hands to write.
struct kept_writer {
  bool (*keep)(const index_entry& entry, int k, void* context);
  void* context;
};

bool write_kept(const char* temp_path, void* context) {
  const kept_writer& w = *static_cast<const kept_writer*>(context);
  return index_write_kept(temp_path, w.keep, w.context);
}

}  // namespace

bool index_rewrite(const char* temp_directory,
                   bool (*keep)(const index_entry& entry, int k, void* context), void* context,
                   const char* op, const std::vector<std::string>& files) {
  kept_writer w{keep, context};
  return index_replace(temp_directory, op, files, write_kept, &w);
}

}  // namespace velk
