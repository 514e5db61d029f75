// The intent record: a few text lines, "key value", then "commit N" once the
// new state is complete on the disk.
#include "index/intent_record.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "index/index_file.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/path.h"
#include "shell/console.h"
#include "shell/text_util.h"

namespace velk {
namespace {

void intent_path(char* path, const char* data_dir) { join_path(path, data_dir, INTENT_NAME); }

bool write_line(file& f, const char* key, const std::string& value) {
  return f.write_text(key) && f.write_text(" ") && f.write_text(value.c_str()) &&
         f.write_text("\n");
}

// The whole of text as a decimal number; false for anything else.
bool whole_number(const std::string& text, long& number) {
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && at == end && !text.empty();
}

bool read_record(const char* path, intent_record& record) {
  file f;
  if (!f.open(path, "rb")) return false;
  char line[2 * PATH_SIZE];
  bool complete = false;
  bool damaged = false;
  while (f.read_line(line, sizeof line)) {
    size_t len = std::strlen(line);
    // A line without its line end was cut by the kill: not part of the record.
    if (len == 0 || line[len - 1] != '\n') break;
    line[len - 1] = '\0';
    char* space = std::strchr(line, ' ');
    std::string key = space ? std::string(line, size_t(space - line)) : std::string(line);
    std::string value = space ? std::string(space + 1) : std::string();
    if (key == "op")
      record.op = value;
    else if (key == "temp")
      record.temp = value;
    else if (key == "target")
      record.target = value;
    else if (key == "size")
      damaged |= !whole_number(value, record.target_size);
    else if (key == "file")
      record.files.push_back(value);
    else if (key == "begun")
      complete = true;
    else if (key == "commit" && complete) {
      // A commit line cut short is no commit: the changes are undone.
      long count;
      if (whole_number(value, count)) record.committed = int(count);
    }
  }
  // A record cut before its "begun" line was written before any change.
  if (!complete || damaged) record = intent_record{};
  return true;
}

void remove_if_there(const std::string& path) {
  if (!path.empty() && file_exists(path.c_str())) remove_file(path.c_str());
}

// Before the commit: the target's index back to its old size, the copies
// it gained deleted, the new index dropped.
void undo(const intent_record& r) {
  if (r.op == "move" && !r.target.empty()) {
    char target_index[PATH_SIZE];
    join_path(target_index, r.target.c_str(), "index.tbl");
    file f;
    uint32_t size = file_size(target_index);
    uint32_t from = r.target_size < 0 ? 0 : uint32_t(r.target_size);
    if (size > from && f.open(target_index, "rb") && f.seek(from)) {
      uint8_t raw[INDEX_ENTRY_SIZE];
      while (f.read(raw, sizeof raw) == sizeof raw) {
        index_entry e;
        decode_index_entry(raw, e);
        if (e.file_name[0] == '\0' || std::strchr(e.file_name, DIR_SEP)) continue;
        char copy[PATH_SIZE];
        join_path(copy, r.target.c_str(), e.file_name);
        remove_if_there(copy);
      }
    }
    f.close();
    std::error_code ec;
    if (r.target_size < 0)
      remove_if_there(target_index);
    else if (size > from)
      std::filesystem::resize_file(target_index, from, ec);
  }
  remove_if_there(r.temp);
}

enum class finished { done, undone, stuck };

// After the commit: the new index in place, the documents that went deleted.
// A rename that fails has changed nothing yet, so the operation is undone;
// a copy over the index that fails half way can only be done again later.
finished finish(const char* data_dir, const intent_record& r) {
  char index[PATH_SIZE];
  join_path(index, data_dir, "index.tbl");
  if (!r.temp.empty() && file_exists(r.temp.c_str())) {
    char temp_dir_of[PATH_SIZE];
    copy_text(temp_dir_of, r.temp.c_str(), PATH_SIZE);
    char* slash = std::strrchr(temp_dir_of, DIR_SEP);
    if (slash) slash[1] = '\0';
    bool same_dir = std::strcmp(temp_dir_of, data_dir) == 0;
    if (same_dir) {
      if (!rename_file(r.temp.c_str(), index)) {
        file_error(FE_CREATE, index);
        undo(r);
        return finished::undone;
      }
    } else {
      // Built on another drive: copied over the index, then removed.
      if (!copy_file(r.temp.c_str(), index)) return finished::stuck;
      remove_file(r.temp.c_str());
    }
    sync_directory_of(index);
  }
  int count = r.committed < int(r.files.size()) ? r.committed : int(r.files.size());
  for (int i = 0; i < count; ++i) {
    test_step_pause();
    // Only names within the directory: a damaged entry deletes nothing else.
    const std::string& name = r.files[size_t(i)];
    if (name.empty() || name.find(DIR_SEP) != std::string::npos) continue;
    char document[PATH_SIZE];
    join_path(document, data_dir, name.c_str());
    remove_if_there(document);
  }
  return finished::done;
}

}  // namespace

bool is_index_file_name(const char* name) {
  return std::strcmp(name, "index.tbl") == 0 || std::strcmp(name, "index.lck") == 0 ||
         std::strcmp(name, INTENT_NAME) == 0;
}

bool intent_begin(const char* data_dir, const intent_record& r) {
  char path[PATH_SIZE];
  intent_path(path, data_dir);
  // No space check: the record is small, and an erase must work on a full
  // drive; a write that fails is reported.
  file f;
  if (!f.open(path, "wb")) {
    file_error(FE_CREATE, path);
    return false;
  }
  bool ok = write_line(f, "op", r.op) && write_line(f, "temp", r.temp);
  if (ok && r.op == "move")
    ok = write_line(f, "target", r.target) && write_line(f, "size", std::to_string(r.target_size));
  for (size_t i = 0; ok && i < r.files.size(); ++i) ok = write_line(f, "file", r.files[i]);
  ok = ok && f.write_text("begun\n") && f.sync();
  f.close();
  if (!ok || !sync_directory_of(path)) {
    file_error(FE_WRITE, path);
    remove_if_there(path);
    return false;
  }
  return true;
}

bool intent_commit(const char* data_dir, int count) {
  char path[PATH_SIZE];
  intent_path(path, data_dir);
  file f;
  bool ok = f.open(path, "ab") && write_line(f, "commit", std::to_string(count)) && f.sync();
  if (!ok) file_error(FE_WRITE, path);
  return ok;
}

void intent_finish(const char* data_dir) {
  char path[PATH_SIZE];
  intent_path(path, data_dir);
  remove_if_there(path);
  sync_directory_of(path);
}

intent_outcome intent_recover(const char* data_dir) {
  char path[PATH_SIZE];
  intent_path(path, data_dir);
  if (!file_exists(path)) return intent_outcome::none;
  intent_record r;
  if (!read_record(path, r)) {
    file_error(FE_OPEN, path);
    return intent_outcome::stuck;
  }
  intent_outcome outcome = intent_outcome::undone;
  if (r.committed >= 0) {
    finished f = finish(data_dir, r);
    if (f == finished::stuck) return intent_outcome::stuck;
    if (f == finished::done) outcome = intent_outcome::done;
  } else {
    undo(r);
  }
  intent_finish(data_dir);
  return outcome;
}

std::string intent_move_target(const char* data_dir) {
  char path[PATH_SIZE];
  intent_path(path, data_dir);
  intent_record r;
  if (!file_exists(path) || !read_record(path, r) || r.op != "move") return "";
  return r.target;
}

bool intent_complete(const char* data_dir) {
  return intent_recover(data_dir) == intent_outcome::done;
}

}  // namespace velk
