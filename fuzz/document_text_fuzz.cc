// Fuzz target: the input as a stored HTML document, taken through what a user
// does with it: viewed (its own title into the index), its links followed
// (every link picked: the link file, retr_lst and mail drafts), queued again
// and bookmarked (retr_lst, bookmark.rc, bookmark.db). No byte of the
// document may break a line of those files: each holds only whole lines
// ending CR LF, with no other control byte, and retr_lst gains exactly one
// address line for each address reported queued.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "convert/document_copy.h"
#include "convert/follow_links.h"
#include "convert/link_extract.h"
#include "convert/link_record.h"
#include "index/document_menu.h"
#include "index/document_ops.h"
#include "index/index_file.h"
#include "fuzz/script_console.h"
#include "platform/services.h"
#include "retrieval/bookmarks.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/file_util.h"
#include "transport/net.h"

namespace {

// Every viewer "shows" the file.
class null_viewer : public velk::process {
 public:
  int run(const std::vector<std::string>&) override { return 0; }
};

std::string home;
char data_dir[velk::PATH_SIZE];

std::string read_all(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.append(block, n);
  std::fclose(f);
  return out;
}

void write_all(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The lines of a text file; aborts on a bare CR or LF or another control
// byte, or a last line without its line end.
std::vector<std::string> text_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) abort();
    std::string line = bytes.substr(at, end - at);
    for (unsigned char c : line)
      if (is_control(c)) abort();
    lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

int address_lines(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& l : lines)
    if (!l.empty() && l[0] != ';' && l[0] != '#') ++n;
  return n;
}

void check_field(const char* text, size_t size) {
  for (size_t i = 0; i < size && text[i]; ++i)
    if (is_control((unsigned char)text[i])) abort();
}

void clear_temp() {
  DIR* d = opendir((home + "tmp").c_str());
  if (!d) abort();
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ::unlink((home + "tmp/" + e->d_name).c_str());
  closedir(d);
}

void set_up() {
  char pattern[] = "/tmp/velk-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) abort();
  home = std::string(pattern) + "/";
  for (const char* dir : {"rc", "netdata", "tmp"})
    if (::mkdir((home + dir).c_str(), 0755) != 0) abort();
  std::strcpy(velk::home_dir, home.c_str());
  std::strcpy(velk::temp_dir, (home + "tmp/").c_str());
  std::strcpy(data_dir, (home + "netdata/").c_str());
  velk::current_data_dir = data_dir;
  velk::default_settings(velk::settings);
  velk::settings.flags &= uint16_t(~(velk::OPT_CONFIRM_KEY | velk::OPT_HTML_TO_TEXT));
  std::strcpy(velk::settings.viewer_cmd, "view");
  const char config[] = "*draft\r\nFrom: me\r\nTo:\r\nSubject:\r\n*end\r\n";
  write_all(home + "rc/config.rc", config, sizeof config - 1);
}

}  // namespace

// No network: the links are only queued, never fetched.
namespace velk {
bool net_init() { return false; }
bool net_open(char*, const char*, uint16_t) { return false; }
bool net_close() { return true; }
uint16_t net_read_line(char*, uint16_t) { return 0; }
uint16_t net_read(char*, uint16_t) { return 0; }
uint16_t net_send_text(const char*) { return 0; }
uint16_t net_send(const char*, uint16_t) { return 0; }
}  // namespace velk

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velk;
  static bool ready = (set_up(), true);
  (void)ready;
  static script_console con;
  static null_viewer viewer;
  sys().console = &con;
  sys().process = &viewer;

  clear_temp();
  std::string list = home + "retr_lst";
  ::unlink(list.c_str());
  ::unlink((home + "rc/bookmark.rc").c_str());
  ::unlink((home + "rc/bookmark.db").c_str());
  write_all(home + "netdata/text0000.htm", data, size);
  index_entry entry;
  entry.unread = UNREAD_MARK;
  entry.doc_type = 1;
  std::strcpy(entry.title, "http://h/d/page.html");
  std::strcpy(entry.url, "http://h/d/page.html");
  std::strcpy(entry.file_name, "text0000.htm");
  uint8_t raw[INDEX_ENTRY_SIZE];
  encode_index_entry(entry, raw);
  write_all(home + "netdata/index.tbl", raw, sizeof raw);
  char marks[1] = {'*'};

  // Viewing gives the entry the document's own title.
  view_documents(marks);
  index_entry viewed;
  if (!index_read_entry(viewed, 0)) abort();
  check_field(viewed.title, sizeof viewed.title);
  check_field(viewed.url, sizeof viewed.url);

  // The link file, as follow_links makes it from the Shift_JIS copy.
  std::string copy = home + "tmp/copy";
  std::string links = home + "tmp/links";
  if (!document_copy((home + "netdata/text0000.htm").c_str(), copy.c_str())) abort();
  link_extract_all(copy.c_str(), links.c_str());
  std::string records = read_all(links);
  for (size_t at = 0; at + LINK_RECORD_SIZE <= records.size(); at += LINK_RECORD_SIZE) {
    link_record r;
    decode_link_record(reinterpret_cast<const uint8_t*>(records.data() + at), r);
    check_field(r.label, sizeof r.label);
    check_field(r.url, sizeof r.url);
  }
  clear_temp();

  // Every link picked: addresses queued and drafts written.
  con.keys = "*\r";
  con.at = 0;
  int queued = follow_links(marks);
  std::vector<std::string> lines = text_lines(read_all(list));
  if (address_lines(lines) != queued) abort();
  DIR* d = opendir((home + "tmp").c_str());
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, "draft.", 6) != 0) continue;
    std::vector<std::string> draft = text_lines(read_all(home + "tmp/" + e->d_name));
    if (draft.size() != 4 || draft[0] != "From: me" || draft[1].compare(0, 4, "To: ") != 0 ||
        draft[2].compare(0, 9, "Subject: ") != 0 || !draft[3].empty())
      abort();
  }
  closedir(d);

  // Queued again and bookmarked.
  ::unlink(list.c_str());
  int again = queue_for_retrieval(marks);
  if (address_lines(text_lines(read_all(list))) != again) abort();
  add_bookmarks(marks);
  std::vector<std::string> rc = text_lines(read_all(home + "rc/bookmark.rc"));
  if (rc.size() != 3 || rc[0].compare(0, 10, "*Bookmark ") != 0 || rc[1].empty() || !rc[2].empty())
    abort();
  std::string db = read_all(home + "rc/bookmark.db");
  if (db.size() != BOOKMARK_RECORD_SIZE) abort();
  check_field(db.data(), db.size());
  return 0;
}
