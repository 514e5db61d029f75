// Operations on the marked entries' stored documents: view, print, save, move and erase.
#include "index/document_ops.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "convert/document_copy.h"
#include "convert/head_scan.h"
#include "convert/html_to_text.h"
#include "index/index_file.h"
#include "index/index_lock.h"
#include "index/index_replace.h"
#include "index/intent_record.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/path.h"
#include "platform/services.h"
#include "retrieval/doc_file_name.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/data_dirs.h"
#include "shell/external.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

// The longest directory the temporary index may be given: a path of
// PATH_SIZE - 1 characters must still hold the separator and "temp.000".
inline constexpr int TEMP_DIR_MAX = PATH_SIZE - 1 - 9;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_marked(const char* marks, int k) { return marks[k] == MARK; }

void document_path(char* path, const index_entry& entry) {
  join_path(path, current_data_dir, entry.file_name);
}

const char* type_name(int doc_type) { return doc_type_name(doc_type); }

bool html_as_text() { return (settings.flags & OPT_HTML_TO_TEXT) != 0; }

// The HTML document converted to text and appended to out, through a
// Shift_JIS copy that is deleted at once; head, when given, gets its title.
bool convert_html(const char* document, const char* out, link_record* head) {
  char tmp[PATH_SIZE];
  if (!temp_file_name(tmp, "temp")) return false;
  bool ok = document_copy(document, tmp);
  if (ok && head) ok = head_scan(tmp, *head) != 0;
  if (ok) ok = html_to_text(tmp, out) != 0;
  discard_file(tmp);
  return ok;
}

// A text or HTML document shown in the viewer; false when nothing was shown.
bool view_text(const index_entry& entry, link_record& head) {
  char document[PATH_SIZE];
  document_path(document, entry);
  char out[PATH_SIZE];
  if (!temp_file_name(out, type_name(entry.doc_type))) return false;
  bool ok;
  if (entry.doc_type == DOC_PLAIN || !html_as_text()) {
    ok = document_copy(document, out);
    if (ok && entry.doc_type == DOC_HTML) head_scan(out, head);
  } else {
    ok = convert_html(document, out, &head);
  }
  if (ok) ok = view_file(out);
  discard_file(out);
  return ok;
}

// Asks for the name to save under; false on Esc.
bool ask_save_target(char* target, int doc_type, bool text) {
  for (;;) {
    bool known = doc_type >= DOC_PLAIN && doc_type <= DOC_JPEG;
    put_msg_format(81, true, {known ? doc_type_name(doc_type) : "unknown"});
    put_msg(69, false);
    copy_text(target, settings.local_dir, PATH_SIZE);
    int length = read_line(target, PATH_SIZE - 2, LINE_PREFILL | LINE_KANJI);
    if (length == KEY_ESCAPE) return false;
    if (length == 0 || length >= KEY_BASE) continue;
    int attributes = sys().disk->attributes(target);
    if (attributes < 0) return true;
    if ((attributes & ~ATTR_ARCHIVE) == 0 && text) {
      put_msg_format(83, false, {target});
      if (ask_yes_no()) return true;
      continue;
    }
    new_line();
    put_msg(82, true);
  }
}

void save_one(const index_entry& entry, const char* target, bool text) {
  char document[PATH_SIZE];
  document_path(document, entry);
  if (!text) {
    if (check_disk_space(target, file_size(document))) copy_file(document, target);
  } else if (entry.doc_type == DOC_PLAIN || !html_as_text()) {
    document_copy(document, target);
  } else {
    convert_html(document, target, nullptr);
  }
}

// The rewrite reads the whole file, which may hold entries beyond the count
// (and beyond the marks): those are kept unasked. Entries from `stop` on are
// kept as well: a move that failed keeps the one it failed on and the rest.
struct rewrite_plan {
  const char* marks;
  int stop;
};

bool keep_unmarked(const index_entry&, int k, void* context) {
  const rewrite_plan& plan = *static_cast<const rewrite_plan*>(context);
  return !(k < plan.stop && is_marked(plan.marks, k));
}

bool read_entry(file& index, index_entry& entry) {
  uint8_t raw[INDEX_ENTRY_SIZE];
  if (index.read(raw, sizeof raw) != sizeof raw) return false;
  decode_index_entry(raw, entry);
  return true;
}

// An index whose last entry was only partly written gets that tail cut
// before entries are appended, or every appended entry would stand askew.
void cut_partial_tail(const char* path) {
  uint32_t size = file_size(path);
  uint32_t whole = size - size % INDEX_ENTRY_SIZE;
  if (whole == size) return;
  std::error_code ec;
  std::filesystem::resize_file(path, whole, ec);
}

// Copies each marked document into target and appends its entry to the
// target's index, in order, until one fails; returns how many were carried.
// The entry goes first and names its copy, so that undoing a move killed at
// any point finds every copy it made; the copies are on the disk before the
// move is committed (one sync of the drive after the last). The sources
// stay until the current index no longer lists them.
int carry_over(file& index, file& target_index, const char* marks, int n, const char* target,
               const char* target_index_path) {
  index.seek(0);
  index_entry entry;
  int carried = 0;
  for (int k = 0; k < n && read_entry(index, entry); ++k) {
    if (!is_marked(marks, k)) continue;
    test_step_pause();
    char source[PATH_SIZE];
    document_path(source, entry);
    char old_name[14];
    std::memcpy(old_name, entry.file_name, sizeof old_name);
    old_name[13] = '\0';
    std::memset(entry.file_name, 0, 13);
    char copy[PATH_SIZE];
    if (!doc_file_name(copy, entry.file_name, target, entry.doc_type, old_name)) {
      put_msg(41, true);
      return carried;
    }
    uint32_t before = target_index.tell();
    uint8_t raw[INDEX_ENTRY_SIZE];
    encode_index_entry(entry, raw);
    if (target_index.write(raw, sizeof raw) != sizeof raw || !target_index.flush()) {
      file_error(FE_WRITE, target_index_path);
      std::error_code ec;
      std::filesystem::resize_file(target_index_path, before, ec);
      return carried;
    }
    bool copied = copy_file(source, copy);
    if (copied && file_size(copy) != file_size(source)) {
      file_error(FE_WRITE, copy);
      copied = false;
    }
    if (!copied) {
      discard_file(copy);
      std::error_code ec;
      std::filesystem::resize_file(target_index_path, before, ec);
      return carried;
    }
    ++carried;
  }
  return carried;
}

}  // namespace

void view_documents(const char* marks) {
  int n = index_count();
  for (int k = 0; k < n; ++k) {
    if (!is_marked(marks, k)) continue;
    index_entry entry;
    if (!index_read_entry(entry, k)) return;
    link_record head;
    switch (entry.doc_type) {
      case DOC_GIF:
      case DOC_JPEG: {
        char document[PATH_SIZE];
        document_path(document, entry);
        const bool gif = entry.doc_type == DOC_GIF;
        if (!view_image(document,
                        gif ? settings.gif_viewer_cmd : settings.jpeg_viewer_cmd,
                        gif ? "gif" : "jpeg"))
          continue;
        break;
      }
      case DOC_PLAIN:
      case DOC_HTML:
        if (!view_text(entry, head)) continue;
        break;
      default:
        put_msg_format(80, true, {k + 1});
        break;
    }
    if (entry.unread == UNREAD_MARK) {
      entry.unread = 0;
      if (entry.doc_type == DOC_HTML && head.label[0] != '\0') {
        std::memset(entry.title, 0, sizeof entry.title);
        copy_text(entry.title, head.label, sizeof entry.title);
      }
      index_write_entry(entry, k);
    }
  }
  new_line();
}

void print_documents(const char* marks) {
  int n = index_count();
  for (int k = 0; k < n; ++k) {
    if (!is_marked(marks, k)) continue;
    index_entry entry;
    if (!index_read_entry(entry, k)) return;
    char document[PATH_SIZE];
    document_path(document, entry);
    char out[PATH_SIZE];
    if (!temp_file_name(out, type_name(entry.doc_type))) continue;
    bool ok;
    if (entry.doc_type != DOC_PLAIN && html_as_text()) {
      if (entry.doc_type != DOC_HTML) {
        put_msg_format(80, true, {k + 1});
        continue;
      }
      ok = convert_html(document, out, nullptr);
    } else {
      ok = document_copy(document, out);
    }
    if (ok) print_file(out);
    discard_file(out);
  }
}

void save_documents(const char* marks) {
  int n = index_count();
  for (int k = 0; k < n; ++k) {
    if (!is_marked(marks, k)) continue;
    index_entry entry;
    if (!index_read_entry(entry, k)) return;
    bool text = entry.doc_type == DOC_PLAIN || entry.doc_type == DOC_HTML;
    char target[PATH_SIZE];
    if (!ask_save_target(target, entry.doc_type, text)) return;
    save_one(entry, target, text);
  }
}

bool move_documents(const char* marks) {
  int n = index_count();
  int m = mark_count(marks, n);
  put_msg(70, false);
  const char* target = choose_data_dir();
  new_line();
  if (target == current_data_dir || std::strcmp(target, current_data_dir) == 0) return false;

  index_lock here, there;
  if (!here.take(current_data_dir) || !there.take(target)) return false;
  char tmp[PATH_SIZE];
  join_path(tmp, current_data_dir, "temp");
  make_unique_name(tmp);
  if (!check_disk_space(tmp, uint32_t(n - m) * INDEX_ENTRY_SIZE)) return false;
  char path[PATH_SIZE];
  index_path(path);
  file index;
  if (!index.open(path, "rb")) {
    file_error(FE_OPEN, path);
    return false;
  }
  intent_record record;
  record.op = "move";
  record.temp = tmp;
  record.target = target;
  uint32_t total = 0;
  index_entry entry;
  for (int k = 0; k < n && read_entry(index, entry); ++k) {
    if (!is_marked(marks, k)) continue;
    total += entry.size;
    entry.file_name[13] = '\0';
    record.files.push_back(entry.file_name);
  }
  if (!check_disk_space(target, total + uint32_t(m) * INDEX_ENTRY_SIZE)) return false;

  char target_index_path[PATH_SIZE];
  join_path(target_index_path, target, "index.tbl");
  cut_partial_tail(target_index_path);
  record.target_size = file_exists(target_index_path) ? long(file_size(target_index_path)) : -1;
  if (!intent_begin(current_data_dir, record)) return false;
  file target_index;
  if (!target_index.open(target_index_path, "ab") || !target_index.seek_end()) {
    file_error(FE_APPEND, target_index_path);
    intent_recover(current_data_dir);
    return false;
  }
  int carried = carry_over(index, target_index, marks, n, target, target_index_path);
  bool synced = target_index.sync() && sync_drive_of(target);
  target_index.close();
  index.close();
  // The entries not carried (the one that failed and the rest) stay.
  int stop = n;
  for (int k = 0, seen = 0; k < n; ++k) {
    if (is_marked(marks, k) && seen++ == carried) {
      stop = k;
      break;
    }
  }
  rewrite_plan plan{marks, stop};
  if (carried == 0 || !synced || !index_write_kept(tmp, keep_unmarked, &plan)) {
    // The current index still lists every document: the copies go again.
    intent_recover(current_data_dir);
    return false;
  }
  test_step_pause();
  if (!intent_commit(current_data_dir, carried)) {
    intent_recover(current_data_dir);
    return false;
  }
  // Renamed over the index, the sources deleted: what a later run would do.
  return intent_complete(current_data_dir);
}

bool erase_documents(const char* marks) {
  int n = index_count();
  int m = mark_count(marks, n);
  if (settings.flags & OPT_ASK_DELETE) {
    put_msg_format(68, false, {m});
    put_msg(53, false);
    if (!ask_yes_no()) {
      new_line();
      put_msg(71, true);
      return false;
    }
  }
  char base[PATH_SIZE];
  copy_text(base, current_data_dir, sizeof base);
  for (;;) {
    char tmp[PATH_SIZE];
    join_path(tmp, base, "temp");
    make_unique_name(tmp);
    if (check_disk_space(tmp, uint32_t(n - m) * INDEX_ENTRY_SIZE)) break;
    if (!ask_temp_drive(base)) return false;
  }
  // The questions are over: from here on one short stretch under the lock.
  index_lock lock;
  if (!lock.take(current_data_dir)) return false;
  char path[PATH_SIZE];
  index_path(path);
  file index;
  if (!index.open(path, "rb")) {
    file_error(FE_OPEN, path);
    return false;
  }
  // The names are taken first; the files go only once the new index stands.
  std::vector<std::string> doomed;
  doomed.reserve(size_t(m));
  index_entry entry;
  for (int k = 0; k < n && read_entry(index, entry); ++k) {
    if (!is_marked(marks, k)) continue;
    entry.file_name[13] = '\0';
    doomed.push_back(entry.file_name);
  }
  index.close();
  rewrite_plan plan{marks, n};
  return index_rewrite(base, keep_unmarked, &plan, "erase", doomed);
}

bool ask_temp_drive(char* path) {
  for (;;) {
    put_msg(39, false);
    // A directory of this host; room is left for the separator and the
    // temporary name "temp.000".
    char answer[TEMP_DIR_MAX + 1] = {};
    int length = read_line(answer, TEMP_DIR_MAX, LINE_KANJI);
    if (length == KEY_ESCAPE) {
      new_line();
      return false;
    }
    if (length == 0 || length >= KEY_BASE) continue;
    // A drive letter, with or without its colon, is still taken as a DOS
    // drive: it names no directory here, so the rewrite fails cleanly.
    bool drive = (length == 1 || (length == 2 && answer[1] == ':')) && is_letter(answer[0]);
    if (drive) {
      answer[1] = ':';
      answer[2] = '\0';
    }
    copy_text(path, answer, PATH_SIZE);
    if (path[std::strlen(path) - 1] != DIR_SEP) append_text(path, DIR_SEP_TEXT, PATH_SIZE);
    return true;
  }
}

}  // namespace velk
