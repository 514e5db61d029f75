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
#include "platform/file.h"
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

struct moved_document {
  std::string source;
  std::string copy;
};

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

// Takes the target's index back to what it was before the move.
void restore_index(const char* path, bool existed, uint32_t size) {
  if (!existed) {
    discard_file(path);
    return;
  }
  std::error_code ec;
  std::filesystem::resize_file(path, size, ec);
}

// Copies each marked document into target and appends its entry to the
// target's index, in order, until one fails. Returns the number of the entry
// that failed (n when none did); the sources stay until the current index no
// longer lists them.
int carry_over(file& index, file& target_index, const char* marks, int n, const char* target,
               const char* target_index_path, std::vector<moved_document>& moved) {
  index.seek(0);
  index_entry entry;
  for (int k = 0; k < n && read_entry(index, entry); ++k) {
    if (!is_marked(marks, k)) continue;
    char source[PATH_SIZE];
    document_path(source, entry);
    char old_name[14];
    std::memcpy(old_name, entry.file_name, sizeof old_name);
    old_name[13] = '\0';
    std::memset(entry.file_name, 0, 13);
    char copy[PATH_SIZE];
    if (!doc_file_name(copy, entry.file_name, target, entry.doc_type, old_name)) {
      put_msg(41, true);
      return k;
    }
    if (!copy_file(source, copy)) {
      discard_file(copy);
      return k;
    }
    if (file_size(copy) != file_size(source)) {
      discard_file(copy);
      file_error(FE_WRITE, copy);
      return k;
    }
    uint8_t raw[INDEX_ENTRY_SIZE];
    encode_index_entry(entry, raw);
    if (target_index.write(raw, sizeof raw) != sizeof raw || !target_index.flush()) {
      discard_file(copy);
      file_error(FE_WRITE, target_index_path);
      return k;
    }
    moved.push_back({source, copy});
  }
  return n;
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
  uint32_t total = 0;
  index_entry entry;
  for (int k = 0; k < n && read_entry(index, entry); ++k)
    if (is_marked(marks, k)) total += entry.size;
  if (!check_disk_space(target, total + uint32_t(m) * INDEX_ENTRY_SIZE)) return false;

  char target_index_path[PATH_SIZE];
  join_path(target_index_path, target, "index.tbl");
  cut_partial_tail(target_index_path);
  bool target_existed = file_exists(target_index_path);
  uint32_t target_size = file_size(target_index_path);
  file target_index;
  if (!target_index.open(target_index_path, "ab")) {
    file_error(FE_APPEND, target_index_path);
    return false;
  }
  std::vector<moved_document> moved;
  rewrite_plan plan{marks,
                    carry_over(index, target_index, marks, n, target, target_index_path, moved)};
  target_index.close();
  index.close();
  if (moved.empty()) {
    restore_index(target_index_path, target_existed, target_size);
    return false;
  }
  if (!index_rewrite(current_data_dir, false, keep_unmarked, &plan)) {
    // The current index still lists every document: take the copies back.
    for (const moved_document& d : moved) remove_file(d.copy.c_str());
    restore_index(target_index_path, target_existed, target_size);
    return false;
  }
  for (const moved_document& d : moved) remove_file(d.source.c_str());
  return true;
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
  bool elsewhere = false;
  for (;;) {
    char tmp[PATH_SIZE];
    join_path(tmp, base, "temp");
    make_unique_name(tmp);
    if (check_disk_space(tmp, uint32_t(n - m) * INDEX_ENTRY_SIZE)) break;
    if (!ask_temp_drive(base)) return false;
    elsewhere = true;
  }
  char path[PATH_SIZE];
  index_path(path);
  file index;
  if (!index.open(path, "rb")) {
    file_error(FE_OPEN, path);
    return false;
  }
  // The names are taken first, 14 bytes for each marked entry; the files go
  // only once the new index stands.
  std::vector<std::array<char, 14>> doomed;
  doomed.reserve(size_t(m));
  index_entry entry;
  for (int k = 0; k < n && read_entry(index, entry); ++k) {
    if (!is_marked(marks, k)) continue;
    std::array<char, 14> name;
    std::memcpy(name.data(), entry.file_name, name.size());
    name.back() = '\0';
    doomed.push_back(name);
  }
  index.close();
  rewrite_plan plan{marks, n};
  if (!index_rewrite(base, elsewhere, keep_unmarked, &plan)) return false;
  for (const auto& name : doomed) {
    char document[PATH_SIZE];
    join_path(document, current_data_dir, name.data());
    remove_file(document);
  }
  return true;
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
