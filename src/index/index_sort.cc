// The sort of index.tbl by retrieval date and time into a working file
// renamed over the index under an intent record.
#include "index/index_sort.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "index/index_file.h"
#include "index/index_replace.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "retrieval/progress_dots.h"
#include "shell/config.h"
#include "shell/file_util.h"
#include "shell/messages.h"

namespace velk {

namespace {

// Seconds of the day and the date as one key; earlier sorts first.
uint64_t date_key(const index_entry& e) {
  uint64_t day = (uint64_t(e.date.year) << 16) | (uint64_t(e.date.month) << 8) | e.date.day;
  return day * 86400u + uint64_t(e.time.hour) * 3600u + uint64_t(e.time.minute) * 60u +
         e.time.second;
}

// Oldest first, equal stamps in file order. The keys are gathered in one
// pass and sorted stably, which gives the order of repeated selection of
// the earliest unmarked entry without reading the index once per entry.
bool write_sorted(const char* temp, void*) {
  // Every whole entry of the file, also past the 32767 that the list views
  // count: the sorted file replaces the index, so none may be left out.
  char index[PATH_SIZE];
  index_path(index);
  const size_t n = file_size(index) / INDEX_ENTRY_SIZE;
  std::unique_ptr<uint64_t[]> keys(new (std::nothrow) uint64_t[n > 0 ? n : 1]);
  std::unique_ptr<size_t[]> order(new (std::nothrow) size_t[n > 0 ? n : 1]);
  if (!keys || !order) {
    report_no_memory(msg(78));
    return false;
  }
  file in, out;
  if (!in.open(index, "rb")) {
    file_error(FE_OPEN, index);
    return false;
  }
  if (!out.open(temp, "wb")) {
    file_error(FE_CREATE, temp);
    return false;
  }
  uint8_t bytes[INDEX_ENTRY_SIZE];
  index_entry entry;
  size_t read = 0;
  while (read < n && in.read(bytes, INDEX_ENTRY_SIZE) == size_t(INDEX_ENTRY_SIZE)) {
    decode_index_entry(bytes, entry);
    keys[read] = date_key(entry);
    order[read] = read;
    ++read;
  }
  std::stable_sort(order.get(), order.get() + read, [&](size_t a, size_t b) {
    return keys[a] < keys[b];
  });
  bool progress = (settings.flags & OPT_PROGRESS) != 0;
  if (progress) progress_dots(uint32_t(read), 0);
  bool ok = true;
  for (size_t i = 0; i < read && ok; ++i) {
    ok = in.seek(uint32_t(order[i] * INDEX_ENTRY_SIZE)) &&
         in.read(bytes, INDEX_ENTRY_SIZE) == size_t(INDEX_ENTRY_SIZE) &&
         out.write(bytes, INDEX_ENTRY_SIZE) == size_t(INDEX_ENTRY_SIZE);
    if (progress) progress_dots(uint32_t(i + 1), 1);
    test_step_pause();
  }
  // On the disk before the commit that makes it the index.
  if (ok) ok = out.sync();
  in.close();
  out.close();
  if (!ok) {
    file_error(FE_WRITE, temp);
    remove_file(temp);
    return false;
  }
  put_msg(79, true);
  return true;
}

}  // namespace

// Renamed over the old index under an intent record, so there is never a
// moment without one and a kill leaves no working file behind.
bool sort_index_by_date() {
  char index[PATH_SIZE];
  index_path(index);
  file check;
  if (!check.open(index, "rb")) {
    file_error(FE_OPEN, index);
    return false;
  }
  check.close();
  return index_replace(current_data_dir, "sort", {}, write_sorted, nullptr);
}

}  // namespace velk
