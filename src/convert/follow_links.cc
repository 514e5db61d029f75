// Link following: each marked HTML document's links extracted and handed to the link choice.
#include "convert/follow_links.h"

#include "convert/document_copy.h"
#include "convert/head_scan.h"
#include "convert/link_choose.h"
#include "convert/link_extract.h"
#include "index/index_file.h"
#include "retrieval/doc_file_name.h"
#include "shell/config.h"
#include "shell/file_util.h"
#include "shell/messages.h"

namespace velk {

int follow_links(const char* marks) {
  int total = 0;
  const int n = index_count();
  for (int i = 0; i < n; ++i) {
    if (marks[i] != MARK) continue;
    index_entry entry;
    // The addresses already queued stay queued, so they are still reported.
    if (!index_read_entry(entry, i)) return total;
    if (entry.doc_type != DOC_HTML) {
      put_msg_format(80, true, {i + 1});
      continue;
    }
    char copy[PATH_SIZE];
    char link_file[PATH_SIZE];
    if (!temp_file_name(copy, "temp")) continue;
    if (!temp_file_name(link_file, "ref")) continue;
    char document[PATH_SIZE];
    join_path(document, current_data_dir, entry.file_name);
    link_record head;
    if (!document_copy(document, copy) || !head_scan(copy, head)) {
      discard_file(copy);
      continue;
    }
    link_extract_all(copy, link_file);
    discard_file(copy);
    total += link_choose(link_file, head.url[0] != '\0' ? head.url : entry.url, entry.title);
    discard_file(link_file);
  }
  return total;
}

}  // namespace velk
