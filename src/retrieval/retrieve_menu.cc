// The retrieve menu: edit, fill from bookmarks, retrieve or delete retr_lst.
#include "retrieval/retrieve_menu.h"

#include "retrieval/http_get.h"
#include "retrieval/kept_list.h"
#include "retrieval/retrieval_list.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/external.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

inline constexpr char KEY_ESC_CHAR = 27;

void show_help(int n) { put_msg(n == 0 ? 7 : 8, true); }

}  // namespace

bool retrieve_menu() {
  char path[PATH_SIZE];
  list_path(path);
  for (;;) {
    new_line();
    int n = list_count(path);
    if (n == 0) {
      put_msg(29, true);
      if (!list_create(path)) return false;
    } else {
      put_msg_format(30, true, {n});
    }
    char keys[8] = "eb\x1b";
    if (n != 0) append_text(keys, "rd", sizeof keys);
    if (voice_mode) append_text(keys, "?", sizeof keys);
    if (!voice_mode) {
      new_line();
      show_help(n);
      put_msg(18, false);
    }
    int key = get_key_command(keys);
    new_line();
    switch (key) {
      case 'r':
        new_line();
        if (retrieve_list(path) == 0) break;
        if (settings.flags & OPT_DELETE_LIST) list_after_run(path, last_run());
        return true;
      case KEY_ESC_CHAR:
        if (n == 0 && file_exists(path)) remove_file(path);
        return false;
      case 'b':
        list_add_bookmarks(path);
        break;
      case 'd':
        put_msg(31, false);
        if (!ask_yes_no()) break;
        remove_file(path);
        new_line();
        return false;
      case 'e':
        edit_file(path);
        break;
      case '?':
        show_help(n);
        break;
    }
  }
}

}  // namespace velk
