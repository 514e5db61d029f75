// The start-up sequence: environment, cache, messages, settings, bookmarks, data directories.
#include "shell/start_up.h"

#include <cstring>

#include "retrieval/bookmarks.h"
#include "shell/cache_file.h"
#include "shell/config.h"
#include "shell/config_rc.h"
#include "shell/console.h"
#include "shell/data_dirs.h"
#include "shell/environment.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/string_rc.h"
#include "shell/text_util.h"

namespace velk {

bool start_up() {
  if (!read_environment()) return false;
  settings = settings_record{};
  std::memset(message_table, 0, sizeof message_table);
  std::memset(message_area, 0, sizeof message_area);
  bool opened = load_cache();
  bool rebuilt = false, changed = false;
  // A version mismatch re-reads both rc files whatever their dates. Messages come first because
  // the key words of config.rc are themselves message texts.
  if (settings.version != SETTINGS_VERSION) {
    if (!load_messages() || !parse_config()) return false;
    rebuilt = true;
  } else {
    // With a matching version only a newer source is read again; the rest stays as load_cache left
    // it.
    if (is_newer("string.rc", "dorv.ini")) {
      if (!load_messages()) return false;
      changed = true;
    }
    if (is_newer("config.rc", "dorv.ini")) {
      if (!parse_config()) return false;
      changed = true;
    }
  }
  if (rebuilt || changed) {
    if (!save_cache()) {
      put_msg_format(36, true, {"dorv.ini"});
      return false;
    }
    // The path is shown only after a full rebuild, worded by what load_cache returned; a refresh
    // from a newer rc file prints nothing here.
    if (rebuilt) {
      char path[PATH_SIZE];
      rc_path(path, "dorv.ini");
      new_line();
      put_text(path, false);
      put_text(opened ? " updated" : " created", true);
    }
  }
  // bookmark_compile runs only when bookmark.rc is newer, and its failure ends start-up.
  if (is_newer("bookmark.rc", "bookmark.db") && !bookmark_compile()) return false;
  if (!build_data_dirs()) return false;
  current_data_dir = data_dirs[0];
  voice_mode = equal_nocase(msg(100), "Voice");
  return true;
}


}  // namespace velk
