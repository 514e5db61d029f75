// The bookmark file bookmark.rc: the group walk and the group appender.
#include "retrieval/bookmark_file.h"

#include "platform/file.h"
#include "retrieval/whole_line.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

inline constexpr int TITLE_MAX = 80;
inline constexpr const char* GROUP_MARK = "*Bookmark";
inline constexpr int GROUP_MARK_LENGTH = 9;

}  // namespace

bool bookmark_groups::next() {
  while (read_whole_line(rc_, line_buffer, LINE_BUFFER_SIZE)) {
    if (is_comment_line(line_buffer[0])) continue;
    if (starts_with_nocase(line_buffer, GROUP_MARK)) {
      copy_trimmed(title_, line_buffer + GROUP_MARK_LENGTH, TITLE_MAX);
      in_group_ = true;
      numbered_ = false;
      continue;
    }
    if (!in_group_) continue;
    first_ = !numbered_;
    if (first_) {
      ++number_;
      numbered_ = true;
    }
    return true;
  }
  return false;
}

bool bookmark_open_append(file& rc, char* path) {
  rc_path(path, "bookmark.rc");
  if (!rc.open(path, "a+t")) {
    file_error(FE_APPEND, path);
    return false;
  }
  rc.seek(0);
  // The read that meets the end clears line_buffer, so the last line's
  // first byte is kept as it comes.
  bool any = false;
  char last_first = '\0';
  while (rc.read_line(line_buffer, LINE_BUFFER_SIZE)) {
    any = true;
    last_first = line_buffer[0];
  }
  rc.seek_end();
  if (any && last_first != '\n') rc.write_text("\n");
  return true;
}

void bookmark_append(file& rc, const char* title, const char* url) {
  // Title and address may come from a document: each stays on its line.
  char clean_title[LINE_BUFFER_SIZE];
  char clean_url[LINE_BUFFER_SIZE];
  copy_text(clean_title, title, sizeof clean_title);
  copy_text(clean_url, url, sizeof clean_url);
  drop_control_bytes(clean_title);
  drop_control_bytes(clean_url);
  rc.write_text(GROUP_MARK);
  rc.write_text(" ");
  rc.write_text(clean_title);
  rc.write_text("\n");
  rc.write_text(clean_url);
  rc.write_text("\n\n");
}

}  // namespace velk
