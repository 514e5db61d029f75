// Fuzz target: the input as bookmark.rc, as retr_lst and as bookmark.db.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/script_console.h"
#include "platform/services.h"
#include "retrieval/bookmarks.h"
#include "retrieval/retrieval_list.h"
#include "shell/config.h"
#include "shell/console.h"

namespace {

std::string home;

void write_all(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void set_up() {
  char pattern[] = "/tmp/velk-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) abort();
  home = std::string(pattern) + "/";
  std::string rc = home + "rc";
  if (::mkdir(rc.c_str(), 0755) != 0) abort();
  std::strcpy(velk::home_dir, home.c_str());
  std::strcpy(velk::temp_dir, home.c_str());
  velk::default_settings(velk::settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The initialiser runs set_up on the first input only; later inputs reuse its directory and
  // overwrite the files there.
  static bool ready = (set_up(), true);
  (void)ready;
  static script_console con;
  velk::sys().console = &con;

  std::string list = home + "retr_lst";
  write_all(home + "rc/bookmark.rc", data, size);
  ::unlink(list.c_str());
  velk::list_create(list.c_str());
  velk::bookmark_compile();
  con.keys = "*\r";
  // con outlives the input, so at has to return to 0 with each new script, or reading would resume
  // where the last one stopped.
  con.at = 0;
  velk::list_add_bookmarks(list.c_str());
  velk::list_count(list.c_str());

  write_all(list, data, size);
  velk::list_count(list.c_str());

  std::string db = home + "rc/bookmark.db";
  write_all(db, data, size);
  // Counts whole records only: a trailing part of one is left out, and input shorter than one
  // record skips the picker.
  int n = int(size / velk::BOOKMARK_RECORD_SIZE);
  if (n > 0) {
    std::string marks(size_t(n), '\0');
    // The literal is split after the last \x1b because a hex escape takes in all hex digits that
    // follow, and the 1 would become part of it.
    con.keys =
        " > b<\ta\r\t\x1b\x1b"
        "1-3/0\r9999\r\r";
    con.at = 0;
    velk::bookmark_pick(db.c_str(), marks.data(), n);
  }
  return 0;
}
