// Mail drafts: config.rc's draft template with the To: and Subject: lines filled in.
#include "convert/mail_draft.h"

#include <cstring>

#include "platform/file.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

bool opens_draft_section(const char* line) {
  static const char word[] = "draft";
  for (int i = 0; i < 5; ++i)
    if (ascii_lower(line[1 + i]) != word[i]) return false;
  return true;
}

// The value came from a document: it stays on its one header line.
void write_header(file& out, const char* label, const char* value) {
  char clean[LINE_BUFFER_SIZE];
  copy_text(clean, value, sizeof clean);
  drop_control_bytes(clean);
  out.write_text(label);
  out.write_text(" ");
  out.write_text(clean);
  out.write_text("\n");
}

}  // namespace

int mail_draft(const char* address, const char* subject) {
  char config_path[PATH_SIZE];
  rc_path(config_path, "config.rc");
  file config;
  if (!config.open(config_path, "rt")) {
    file_error(FE_OPEN, config_path);
    return 0;
  }
  char draft_path[PATH_SIZE];
  join_path(draft_path, temp_dir, "draft");
  if (!make_unique_name(draft_path)) {
    // All thousand names are taken: name the last one tried.
    char last[PATH_SIZE + 8];
    format_text(last, sizeof last, "%s.999", {draft_path});
    file_error(FE_CREATE, last);
    return 0;
  }
  file draft;
  if (!draft.open(draft_path, "wt")) {
    file_error(FE_CREATE, draft_path);
    return 0;
  }

  bool in_section = false;
  bool filled = false;
  bool line_open = false;  // the last text copied still waits for its line end
  while (config.read_line(line_buffer, LINE_BUFFER_SIZE)) {
    if (is_comment_line(line_buffer[0])) continue;
    if (line_buffer[0] == '*') {
      if (in_section) break;
      if (opens_draft_section(line_buffer)) in_section = true;
      continue;
    }
    if (!in_section) continue;
    if (starts_with_nocase(line_buffer, "To:")) {
      write_header(draft, "To:", address);
      filled = true;
      line_open = false;
    } else if (starts_with_nocase(line_buffer, "Subject:")) {
      write_header(draft, "Subject:", subject);
      filled = true;
      line_open = false;
    } else {
      // A line longer than the buffer arrives in parts that are copied
      // back to back, so it stays one line.
      draft.write_text(line_buffer);
      size_t len = std::strlen(line_buffer);
      line_open = len == 0 || line_buffer[len - 1] != '\n';
    }
  }
  // A last line without its line end still ends before the empty line.
  if (line_open) draft.write_text("\n");
  draft.write_text("\n");
  draft.close();
  config.close();
  put_msg_format(filled ? 88 : 89, true, {address});
  return 1;
}

}  // namespace velk
