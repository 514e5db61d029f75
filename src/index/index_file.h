// The document index index.tbl: its 242-byte entries and the shared access operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "shell/list_view.h"

namespace velk {

inline constexpr int INDEX_ENTRY_SIZE = 242;
inline constexpr uint16_t UNREAD_MARK = 42;

struct index_entry {
  uint16_t unread = 0;
  int16_t doc_type = 0;
  char title[81] = {};
  char url[129] = {};
  char file_name[14] = {};
  uint32_t size = 0;
  dos_date date;
  uint8_t reserved237 = 0;
  dos_time time;
};

void encode_index_entry(const index_entry& e, uint8_t* out);  // 242 bytes
void decode_index_entry(const uint8_t* in, index_entry& e);

// current_data_dir + "index.tbl" into a PATH_SIZE buffer.
void index_path(char* target);
int index_count();
bool index_read_entry(index_entry& entry, int k);
bool index_write_entry(const index_entry& entry, int k);
bool index_append(const index_entry& entry);
int mark_count(const char* marks, int n);
// text needs 81 bytes; left as it was when nothing among the first n
// entries is marked. The form without n reads up to the index's end, so its
// marks must span the whole index.
void first_marked_title(const char* marks, int n, char* text);
void first_marked_title(const char* marks, char* text);

// Changes every marked entry in place, in ascending order, under the
// directory's lock (so change must not wait for the user); change returns
// false to stop. False when the index is busy or cannot be opened for update.
bool index_update_marked(const char* marks, int n,
                         bool (*change)(index_entry& entry, int k, void* context), void* context);
// Writes the entries of the index for which keep returns true (asked once
// per entry, in order) into temp_path, after a free-space check, and puts
// them on the disk; false, reported and with no file left, on any failure.
bool index_write_kept(const char* temp_path,
                      bool (*keep)(const index_entry& entry, int k, void* context), void* context);

}  // namespace velk
