// Link choice: the picked links queued in retr_lst once each, mailto: links drafted.
#include "convert/link_choose.h"

#include <cstring>
#include <memory>
#include <new>

#include "convert/link_picker.h"
#include "convert/link_record.h"
#include "convert/mail_draft.h"
#include "convert/url_resolve.h"
#include "platform/file.h"
#include "retrieval/retrieval_list.h"
#include "retrieval/url.h"
#include "shell/console.h"
#include "shell/file_locks.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/list_view.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

// Lets the user pick links from a link file and acts on the marked ones. The picker fills one mark
// byte per record; the records are then read again in the same order, so index j ties a mark to
// its link. Mail links become drafts, and other links are resolved against the base address and
// appended to the retrieval list under its lock.
bool is_marked(const char* marks, int k) { return marks[k] == MARK; }

}  // namespace

int link_choose(const char* link_file, const char* base, const char* title) {
  const int n = int(file_size(link_file) / LINK_RECORD_SIZE);
  if (n == 0) {
    put_msg(87, true);
    new_line();
    return 0;
  }
  std::unique_ptr<char[]> marks(new (std::nothrow) char[size_t(n)]);
  if (!marks) {
    report_no_memory(msg(33));
    return 0;
  }
  std::memset(marks.get(), 0, size_t(n));
  // Leaving here, before the list is locked or prepared, keeps a cancelled pick from creating it.
  if (link_pick(link_file, marks.get(), n) == KEY_ESCAPE) return 0;
  new_line();

  char list_name[PATH_SIZE];
  list_path(list_name);
  file_lock lock;
  if (!take_file_lock(lock, list_name)) return 0;
  list_prepare(list_name);
  file links;
  if (!links.open(link_file, "rb")) {
    file_error(FE_OPEN, link_file);
    return 0;
  }
  file list;
  if (!list_open_append(list, list_name)) return 0;
  int count = 0;
  uint8_t raw[LINK_RECORD_SIZE];
  // Unmarked records are read as well, which keeps the file position in step with j.
  for (int j = 0; j < n && links.read(raw, sizeof raw) == sizeof raw; ++j) {
    if (!is_marked(marks.get(), j)) continue;
    link_record record;
    decode_link_record(raw, record);
    if (starts_with_nocase(record.url, "mailto:")) {
      char address[URL_SIZE];
      // Skips the seven characters of the scheme: mailto:me@h leaves me@h.
      copy_trimmed(address, record.url + 7, 128);
      mail_draft(address, title);
      continue;
    }
    if (!check_disk_space(list_name, LINK_RECORD_SIZE)) break;
    char target[URL_SIZE];
    if (!url_resolve(record.url, base, target)) continue;
    // An entry that was not appended, such as an address already listed, is not counted.
    if (!list_append_entry(list, target, title, record.label)) continue;
    ++count;
  }
  links.close();
  list.close();
  if (count != 0) put_msg_format(66, true, {count});
  return count;
}

}  // namespace velk
