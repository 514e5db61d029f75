// The retrieval list after a run: the addresses that stored nothing are
// kept, each after a comment line that says why, so no failure is lost.
#include "retrieval/kept_list.h"

#include <cstring>
#include <string>

#include "platform/file.h"
#include "retrieval/http_get.h"
#include "shell/file_locks.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/text_util.h"
#include "shell/whole_file.h"

namespace velk {

namespace {

bool ends_line(const char* part) {
  size_t n = std::strlen(part);
  return n > 0 && part[n - 1] == '\n';
}

// The kept list's text (LF line ends) from the list's own, for the run;
// nothing_left tells that no address line remains.
std::string kept_list_text(const char* list_path, const run_report& run, bool& nothing_left) {
  std::string text;
  file list;
  // A list that cannot be read is left alone, never taken for an empty one.
  nothing_left = false;
  if (!list.open(list_path, "rt")) return text;
  nothing_left = true;
  // Read in the parts the run read, so that its outcomes line up: a line
  // longer than the buffer came to the run as several.
  size_t next = 0;
  bool continuing = false;
  bool keep = false;
  while (list.read_line(line_buffer, LINE_BUFFER_SIZE)) {
    const char* part = line_buffer;
    bool address = !is_comment_line(part[0]);
    if (continuing) {
      if (address) ++next;
    } else if (!address) {
      // Empty lines go; so do the reasons of an earlier run.
      keep = part[0] != '\n' &&
             std::strncmp(part, KEPT_REASON_MARK, std::strlen(KEPT_REASON_MARK)) != 0;
    } else {
      const line_outcome* outcome = next < run.lines.size() ? &run.lines[next++] : nullptr;
      bool same = outcome && outcome->line == report_line(part);
      keep = !(same && outcome->stored);
      if (keep) nothing_left = false;
      if (keep && same) text += std::string(KEPT_REASON_MARK) + outcome->reason + "\n";
    }
    if (keep) text += part;
    continuing = !ends_line(part);
  }
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

}  // namespace

bool list_after_run(const char* list_path, const run_report& run) {
  file_lock lock;
  if (!take_file_lock(lock, list_path)) return false;
  bool nothing_left = true;
  std::string text = kept_list_text(list_path, run, nothing_left);
  if (text.empty() && !nothing_left) return false;
  if (nothing_left) {
    remove_file(list_path);
    return true;
  }
  // Written beside the list and renamed over it: a failure at any point
  // leaves the old list whole.
  if (!check_disk_space(list_path, uint32_t(text.size() * 2))) return false;
  whole_file_writer kept;
  if (!kept.begin(list_path, "wt")) return false;
  if (!kept.out().write_text(text.c_str())) {
    file_error(FE_WRITE, list_path);
    return false;
  }
  return kept.commit();
}

}  // namespace velk
