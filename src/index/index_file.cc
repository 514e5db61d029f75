// The document index index.tbl: entry coding and the shared access operations.
#include "index/index_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "index/index_lock.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "shell/coding.h"
#include "shell/config.h"
#include "shell/file_util.h"
#include "shell/text_util.h"

namespace velk {

namespace {

// Turns index entries into fixed 242-byte records and back, and reads, updates, appends and
// filters them in index.tbl. Each operation builds the path from current_data_dir and opens the
// file anew, so no file state is shared between calls. An update reads the raw record, decodes it,
// changes it, encodes it and writes it back at the same offset. The operations that change
// index.tbl itself hold the directory's lock from before the open until they return; the plain
// readers and index_write_kept take none.
inline constexpr int OFF_UNREAD = 0;
inline constexpr int OFF_TYPE = 2;
inline constexpr int OFF_TITLE = 4;
inline constexpr int OFF_URL = 85;
inline constexpr int OFF_FILE_NAME = 214;
inline constexpr int OFF_SIZE = 228;
inline constexpr int OFF_DATE = 232;
inline constexpr int OFF_RESERVED = 237;
inline constexpr int OFF_TIME = 238;

// Each text is stored at the full size of its array, terminator included: 4 + 81 = 85, 85 + 129 =
// 214 and 214 + 14 = 228. Resizing an array in index_entry would shift every later field on disk,
// and stops the build here instead.
static_assert(OFF_TITLE + sizeof(index_entry::title) == OFF_URL);
static_assert(OFF_URL + sizeof(index_entry::url) == OFF_FILE_NAME);
static_assert(OFF_FILE_NAME + sizeof(index_entry::file_name) == OFF_SIZE);
static_assert(OFF_TIME + 4 == INDEX_ENTRY_SIZE);

// Entry k starts at k * 242; a 32-bit offset, since entry 271 already lies
// past 65535.
uint32_t entry_offset(int k) { return uint32_t(k) * uint32_t(INDEX_ENTRY_SIZE); }

// Reads the next whole entry from the current position. A partial tail counts as the end, so loops
// over this never see a damaged last entry.
bool read_raw(file& f, uint8_t* raw) {
  return f.read(raw, INDEX_ENTRY_SIZE) == size_t(INDEX_ENTRY_SIZE);
}

// Fills path even when the open fails, since callers name it in later error reports. Neither "rb"
// nor "r+b" creates a missing index.
bool open_index(file& f, const char* mode, char* path) {
  index_path(path);
  if (f.open(path, mode)) return true;
  file_error(FE_OPEN, path);
  return false;
}

}  // namespace

void encode_index_entry(const index_entry& e, uint8_t* out) {
  // Keeps stale memory out of the file.
  std::memset(out, 0, INDEX_ENTRY_SIZE);
  put_u16le(out + OFF_UNREAD, e.unread);
  // The cast keeps the bit pattern: -1 is stored as 0xFFFF and comes back as -1 through the signed
  // read in decode_index_entry.
  put_u16le(out + OFF_TYPE, uint16_t(e.doc_type));
  put_text_field(out + OFF_TITLE, e.title, sizeof e.title);
  put_text_field(out + OFF_URL, e.url, sizeof e.url);
  put_text_field(out + OFF_FILE_NAME, e.file_name, sizeof e.file_name);
  put_u32le(out + OFF_SIZE, e.size);
  // The date takes five bytes: day, month, a two-byte year and the weekday. The year therefore
  // sits at offset 234 and the weekday at 236.
  out[OFF_DATE] = e.date.day;
  out[OFF_DATE + 1] = e.date.month;
  put_u16le(out + OFF_DATE + 2, e.date.year);
  out[OFF_DATE + 4] = e.date.weekday;
  out[OFF_RESERVED] = e.reserved237;
  out[OFF_TIME] = e.time.hour;
  out[OFF_TIME + 1] = e.time.minute;
  out[OFF_TIME + 2] = e.time.second;
  out[OFF_TIME + 3] = e.time.hundredths;
}

// Sets every field of e and checks no values. The text reads are bounded by the array sizes,
// because a text on disk may lack its terminator.
void decode_index_entry(const uint8_t* in, index_entry& e) {
  e.unread = get_u16le(in + OFF_UNREAD);
  e.doc_type = get_s16le(in + OFF_TYPE);
  get_text_field(in + OFF_TITLE, e.title, sizeof e.title);
  get_text_field(in + OFF_URL, e.url, sizeof e.url);
  get_text_field(in + OFF_FILE_NAME, e.file_name, sizeof e.file_name);
  e.size = get_u32le(in + OFF_SIZE);
  e.date.day = in[OFF_DATE];
  e.date.month = in[OFF_DATE + 1];
  e.date.year = get_u16le(in + OFF_DATE + 2);
  e.date.weekday = in[OFF_DATE + 4];
  e.reserved237 = in[OFF_RESERVED];
  e.time.hour = in[OFF_TIME];
  e.time.minute = in[OFF_TIME + 1];
  e.time.second = in[OFF_TIME + 2];
  e.time.hundredths = in[OFF_TIME + 3];
}

void index_path(char* target) { join_path(target, current_data_dir, "index.tbl"); }

int index_count() {
  char path[PATH_SIZE];
  index_path(path);
  // Whole division drops a partial tail: 485 bytes count as 2 entries.
  uint32_t n = file_size(path) / uint32_t(INDEX_ENTRY_SIZE);
  // The count is a signed 16-bit number; a larger file shows its first 32767.
  return n > 32767 ? 32767 : int(n);
}

// True means that the index could be opened, not that entry k exists. Past the end the zeroed
// buffer is decoded, which gives an entry with empty texts and zero numbers.
bool index_read_entry(index_entry& entry, int k) {
  char path[PATH_SIZE];
  file f;
  if (!open_index(f, "rb", path)) return false;
  uint8_t raw[INDEX_ENTRY_SIZE] = {};
  if (f.seek(entry_offset(k))) f.read(raw, INDEX_ENTRY_SIZE);
  decode_index_entry(raw, entry);
  return true;
}

// Returns true also when nothing was written, because k lies past the end or names another
// document now. The file name serves as the identity, so this function cannot change an entry's
// file name.
bool index_write_entry(const index_entry& entry, int k) {
  // Taken before the comparison, so that no other run can move entries between the check and the
  // write.
  index_lock lock;
  if (!lock.take(current_data_dir)) return false;
  char path[PATH_SIZE];
  file f;
  if (!open_index(f, "r+b", path)) return false;
  uint8_t raw[INDEX_ENTRY_SIZE];
  // Entry k was read before a wait (a viewer, the user): when another run
  // has since erased, moved or sorted, it names another document now and
  // is left alone.
  index_entry now;
  if (!f.seek(entry_offset(k)) || !read_raw(f, raw)) return true;
  decode_index_entry(raw, now);
  if (std::strcmp(now.file_name, entry.file_name) != 0) return true;
  encode_index_entry(entry, raw);
  // The read left the position at entry k + 1, so without this second seek the next entry would be
  // overwritten.
  if (!f.seek(entry_offset(k)) || f.write(raw, INDEX_ENTRY_SIZE) != size_t(INDEX_ENTRY_SIZE) ||
      !f.flush()) {
    file_error(FE_WRITE, path);
    return false;
  }
  return true;
}

bool index_append(const index_entry& entry) {
  char path[PATH_SIZE];
  index_path(path);
  if (!check_disk_space(current_data_dir, INDEX_ENTRY_SIZE)) return false;
  index_lock lock;
  if (!lock.take(current_data_dir)) return false;
  file f;
  // Append mode creates a missing index, so the first document needs no special case.
  if (!f.open(path, "ab") || !f.seek_end()) {
    file_error(FE_APPEND, path);
    return false;
  }
  uint32_t size = f.tell();
  uint32_t tail = size % uint32_t(INDEX_ENTRY_SIZE);
  // After a partly written last entry the new one starts at the entry
  // boundary, over the partial bytes, so that every entry stays readable.
  if (tail != 0) {
    // In append mode every write goes to the end, whatever the seek, so the file is reopened for
    // update. With 342 bytes the tail is 100 and the new entry starts at 242; being longer than
    // any tail, it covers all the partial bytes.
    f.close();
    if (!f.open(path, "r+b") || !f.seek(size - tail)) {
      file_error(FE_APPEND, path);
      return false;
    }
  }
  uint8_t raw[INDEX_ENTRY_SIZE];
  encode_index_entry(entry, raw);
  if (f.write(raw, INDEX_ENTRY_SIZE) != size_t(INDEX_ENTRY_SIZE) || !f.flush()) {
    file_error(FE_WRITE, path);
    return false;
  }
  return true;
}

// Counts only the exact value MARK; other nonzero bytes are not marks.
int mark_count(const char* marks, int n) {
  return n > 0 ? int(std::count(marks, marks + n, MARK)) : 0;
}

void first_marked_title(const char* marks, int n, char* text) {
  char path[PATH_SIZE];
  file f;
  if (!open_index(f, "rb", path)) return;
  uint8_t raw[INDEX_ENTRY_SIZE];
  // Reads every entry, marked or not, to keep the file position in step with k.
  for (int k = 0; k < n && read_raw(f, raw); ++k) {
    if (marks[k] != MARK) continue;
    index_entry e;
    decode_index_entry(raw, e);
    // A document without a title is named by its address, cut to 80 characters to fit the caller's
    // 81 bytes.
    copy_trimmed(text, e.title[0] ? e.title : e.url, 80);
    return;
  }
}

void first_marked_title(const char* marks, char* text) {
  first_marked_title(marks, index_count(), text);
}

// A mark past the end of the index ends the loop without an error. Entries already written stay
// changed when a later step fails, as nothing is rolled back.
bool index_update_marked(const char* marks, int n,
                         bool (*change)(index_entry& entry, int k, void* context), void* context) {
  index_lock lock;
  if (!lock.take(current_data_dir)) return false;
  char path[PATH_SIZE];
  file f;
  if (!open_index(f, "r+b", path)) return false;
  uint8_t raw[INDEX_ENTRY_SIZE];
  for (int k = 0; k < n; ++k) {
    if (marks[k] != MARK) continue;
    if (!f.seek(entry_offset(k)) || !read_raw(f, raw)) break;
    index_entry e;
    decode_index_entry(raw, e);
    // Stops before encoding, so whatever change did to this entry is dropped, while the earlier
    // ones are kept and the result can still be true.
    if (!change(e, k, context)) break;
    encode_index_entry(e, raw);
    if (!f.seek(entry_offset(k)) || f.write(raw, INDEX_ENTRY_SIZE) != size_t(INDEX_ENTRY_SIZE)) {
      file_error(FE_WRITE, path);
      return false;
    }
  }
  if (!f.flush()) {
    file_error(FE_WRITE, path);
    return false;
  }
  return true;
}

// Works in two passes over the index, the first asking keep and the second copying. The caller
// must see to it that the index does not change in between, since the decisions are matched to
// entries by position alone.
bool index_write_kept(const char* temp_path,
                      bool (*keep)(const index_entry& entry, int k, void* context), void* context) {
  char path[PATH_SIZE];
  file in;
  if (!open_index(in, "rb", path)) return false;

  // Decide first, so that the space check knows the size of the new index;
  // one byte per entry, like the marks.
  std::vector<char> kept;
  uint32_t kept_count = 0;
  uint8_t raw[INDEX_ENTRY_SIZE];
  for (int k = 0; read_raw(in, raw); ++k) {
    index_entry e;
    decode_index_entry(raw, e);
    bool k_kept = keep(e, k, context);
    kept.push_back(k_kept);
    if (k_kept) ++kept_count;
  }
  // Three kept entries, for example, need 726 bytes. Checking before the file is created means
  // that a refusal leaves nothing to remove.
  if (!check_disk_space(temp_path, kept_count * uint32_t(INDEX_ENTRY_SIZE))) return false;

  file out;
  if (!out.open(temp_path, "wb")) {
    file_error(FE_CREATE, temp_path);
    return false;
  }
  bool ok = in.seek(0);
  // Copies the raw bytes without encoding them again, so kept entries stay identical byte for
  // byte. The first failed write ends the loop through ok.
  for (size_t k = 0; ok && k < kept.size() && read_raw(in, raw); ++k) {
    if (!kept[k]) continue;
    ok = out.write(raw, INDEX_ENTRY_SIZE) == size_t(INDEX_ENTRY_SIZE);
    test_step_pause();
  }
  // On the disk before the commit that makes it the index.
  ok = ok && out.sync();
  // Closed before a possible removal, since some systems refuse to delete an open file.
  out.close();
  if (!ok) {
    file_error(FE_WRITE, temp_path);
    remove_file(temp_path);
    return false;
  }
  return true;
}

}  // namespace velk
