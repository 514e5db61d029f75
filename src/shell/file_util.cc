// Shared file operations and the one wording of file errors.
#include "shell/file_util.h"

#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/services.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

// The text is put together in a local buffer and copied last, so target may be the same buffer as
// directory or name. No separator is added: directory must already end with one.
void join_path(char* target, const char* directory, const char* name) {
  char joined[PATH_SIZE];
  copy_text(joined, directory, PATH_SIZE);
  append_text(joined, name, PATH_SIZE);
  std::memcpy(target, joined, std::strlen(joined) + 1);
}

void rc_path(char* target, const char* name) {
  char rc[PATH_SIZE];
  join_path(rc, home_dir, "rc");
  append_text(rc, DIR_SEP_TEXT, PATH_SIZE);
  join_path(target, rc, name);
}

namespace {

// A DOS drive prefix "X:" names a drive; POSIX paths never carry one.
bool has_drive(const char* path) { return std::strchr(path, ':') != nullptr; }

// Writes at most three bytes. "b:\x" gives "B:"; a path without a colon, or with nothing before
// it, gives an empty label.
void drive_label(char* label, const char* path) {
  const char* colon = std::strchr(path, ':');
  label[0] = '\0';
  if (colon && colon > path) {
    label[0] = char(colon[-1] >= 'a' && colon[-1] <= 'z' ? colon[-1] - 32 : colon[-1]);
    label[1] = ':';
    label[2] = '\0';
  }
}

}  // namespace

// A failed query is reported and counts as 0 bytes free, so check_disk_space then refuses any
// count above 0.
uint32_t disk_free(const char* path) {
  uint32_t bytes = 0;
  if (sys().disk->free_space(path, bytes)) return bytes;
  char label[4];
  drive_label(label, path);
  put_msg_format(37, true, {label});
  return 0;
}

bool check_disk_space(const char* path, uint32_t count) {
  uint32_t free = disk_free(path);
  if (free >= count) return true;
  char label[PATH_SIZE];
  if (has_drive(path)) {
    // Leading blanks are skipped and the drive is shown as typed: "  a:\temp.000" gives "a:". A
    // path without a colon is named by message 72 instead.
    const char* p = path;
    while (*p == ' ' || *p == '\t') ++p;
    label[0] = p[0];
    label[1] = p[0] ? p[1] : '\0';
    label[2] = '\0';
  } else {
    copy_text(label, msg(72), sizeof label);
  }
  new_line();
  // Unsigned: a shortfall above 2 GB must not show as a negative number.
  put_msg_format(38, true, {label, (unsigned long)(count - free)});
  new_line();
  return false;
}

// An empty path, a file that does not open and an empty file give the same 0, so a caller cannot
// tell them apart.
uint32_t file_size(const char* path) {
  if (!path || !*path) return 0;
  file f;
  if (!f.open(path, "rb")) return 0;
  if (!f.seek_end()) return 0;
  return f.tell();
}

bool file_exists(const char* path) { return sys().disk->exists(path); }

bool is_newer(const char* first, const char* second) {
  char a[PATH_SIZE], b[PATH_SIZE];
  rc_path(a, first);
  rc_path(b, second);
  file_time ta, tb;
  // The order of these two tests settles missing files: without the first file the answer is
  // false, even when both are missing; with just the second missing it is true.
  if (!sys().disk->modified_time(a, ta)) return false;
  if (!sys().disk->modified_time(b, tb)) return true;
  return ta.seconds > tb.seconds || (ta.seconds == tb.seconds && ta.nanoseconds > tb.nanoseconds);
}

// Tries ".000" to ".999" and changes base on success alone, so a caller can still name the base
// after a failure.
bool make_unique_name(char* base) {
  // The 8 spare bytes let an overlong name keep a length of 130 or more, which the check below
  // refuses. A base of 125 characters is the longest that fits.
  char name[PATH_SIZE + 8];
  for (int n = 0; n < 1000; ++n) {
    std::snprintf(name, sizeof name, "%s.%03d", base, n);
    if (std::strlen(name) >= PATH_SIZE) return false;
    if (!sys().disk->exists(name)) {
      std::memcpy(base, name, std::strlen(name) + 1);
      return true;
    }
  }
  return false;
}

void file_error(int verb, const char* path) {
  static const char* const verbs[] = {"open", "create", "append", "write"};
  const char* word = (verb >= 0 && verb <= 3) ? verbs[verb] : "open";
  new_line();
  put_text(format_text(msg_buffer, sizeof msg_buffer, "File Error: Can't %s < %s >", {word, path}),
           true);
  new_line();
}

bool copy_file(const char* source, const char* target) {
  file in, out;
  if (!in.open(source, "rb")) {
    file_error(FE_OPEN, source);
    return false;
  }
  // The source is already open here, so a missing source leaves an existing target untouched.
  if (!out.open(target, "wb")) {
    file_error(FE_CREATE, target);
    return false;
  }
  char block[65536];
  size_t n;
  bool ok = true;
  while ((n = in.read(block, sizeof block)) > 0)
    if (out.write(block, n) != n) ok = false;
  // Buffered bytes may meet a full disk as late as this, so the flush counts toward the result
  // before the file is closed.
  if (!out.flush()) ok = false;
  out.close();
  // A short copy is reported as a failure, so no caller deletes the source
  // of a copy that did not arrive.
  if (!ok) file_error(FE_WRITE, target);
  return ok;
}

void report_no_memory(const char* text) {
  put_msg(35, true);
  put_text(text, true);
}

bool temp_file_name(char* path, const char* base) {
  join_path(path, temp_dir, base);
  if (make_unique_name(path)) return true;
  // After a failure path still holds temp_dir and base without a number, and that is what the
  // error shows.
  file_error(FE_CREATE, path);
  return false;
}

void discard_file(const char* path) {
  if (file_exists(path)) remove_file(path);
}

bool remove_file(const char* path) { return sys().disk->remove(path); }
bool rename_file(const char* from, const char* to) { return sys().disk->rename(from, to); }

}  // namespace velk
