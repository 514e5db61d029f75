// The maintenance menu: index sort, settings, bookmarks, shell, local files, data directory.
#include "shell/maintenance_menu.h"

#include <cstdint>
#include <cstring>

#include "convert/document_copy.h"
#include "convert/html_to_text.h"
#include "index/index_file.h"
#include "index/index_sort.h"
#include "platform/file.h"
#include "retrieval/bookmarks.h"
#include "shell/cache_file.h"
#include "shell/config.h"
#include "shell/config_rc.h"
#include "shell/console.h"
#include "shell/data_dirs.h"
#include "shell/external.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

void edit_config() {
  char path[PATH_SIZE];
  rc_path(path, "config.rc");
  if (!edit_file(path)) return;
  if (is_newer("config.rc", "dorv.ini") && parse_config()) save_cache();
}

void edit_bookmarks() {
  char path[PATH_SIZE];
  rc_path(path, "bookmark.rc");
  if (!edit_file(path)) return;
  if (is_newer("bookmark.rc", "bookmark.db")) bookmark_compile();
}

void run_shell() {
  new_line();
  put_msg(73, true);
  run_command(msg(154));
  new_line();
  put_msg(74, true);
}

// A local file name, starting from local_dir; false on Esc.
bool ask_local_name(char* name, int prompt) {
  for (;;) {
    put_msg(prompt, false);
    copy_text(name, settings.local_dir, PATH_SIZE);
    int length = read_line(name, PATH_SIZE - 2, LINE_PREFILL | LINE_KANJI);
    if (length == KEY_ESCAPE) return false;
    if (length > 0 && length < KEY_BASE) return true;
  }
}

}  // namespace

namespace {

struct maintenance_state {};

int show_maintenance(maintenance_state&) {
  new_line();
  new_line();
  put_msg(15, true);
  if (!voice_mode) {
    new_line();
    put_msg(16, true);
    put_msg(17, true);
    put_msg(18, false);
  }
  return MENU_STAY;
}

const menu_item<maintenance_state> MAINTENANCE_ITEMS[] = {
    {'h',
     [](maintenance_state&) {
       convert_local_file();
       return MENU_STAY;
     }},
    {'c',
     [](maintenance_state&) {
       edit_config();
       return MENU_STAY;
     }},
    {'b',
     [](maintenance_state&) {
       edit_bookmarks();
       return MENU_STAY;
     }},
    {'d',
     [](maintenance_state&) {
       run_shell();
       return MENU_STAY;
     }},
    {'s',
     [](maintenance_state&) {
       sort_index_by_date();
       return MENU_STAY;
     }},
    {'n',
     [](maintenance_state&) {
       put_msg(75, false);
       current_data_dir = choose_data_dir();
       return MENU_STAY;
     }},
    {KEY_ESC, [](maintenance_state&) { return 0; }},
    {'?',
     [](maintenance_state&) {
       put_msg(16, true);
       put_msg(17, true);
       return MENU_STAY;
     },
     only_in_voice_mode<maintenance_state>},
};

// The menu over a local file converted to text: view, save, print.
struct local_file_state {
  char out[PATH_SIZE];
};

int show_local_file(local_file_state&) {
  new_line();
  put_msg(91, true);
  if (!voice_mode) {
    put_msg(92, true);
    put_msg(18, false);
  }
  return MENU_STAY;
}

const menu_item<local_file_state> LOCAL_FILE_ITEMS[] = {
    {'s',
     [](local_file_state& l) {
       char name[PATH_SIZE];
       if (ask_local_name(name, 69)) copy_file(l.out, name);
       return MENU_STAY;
     }},
    {'p',
     [](local_file_state& l) {
       print_file(l.out);
       return MENU_STAY;
     }},
    {'\r',
     [](local_file_state& l) {
       view_file(l.out);
       return MENU_STAY;
     }},
    {KEY_ESC,
     [](local_file_state& l) {
       discard_file(l.out);
       return 0;
     }},
    {'?',
     [](local_file_state&) {
       put_msg(92, true);
       return MENU_STAY;
     },
     only_in_voice_mode<local_file_state>},
};

}  // namespace

void maintenance_menu() {
  maintenance_state state;
  run_menu(make_menu(show_maintenance, MAINTENANCE_ITEMS, true), state);
}

void convert_local_file() {
  char input[PATH_SIZE];
  if (!ask_local_name(input, 65)) return;
  char tmp[PATH_SIZE];
  char out[PATH_SIZE];
  if (!temp_file_name(tmp, "temp") || !temp_file_name(out, "plain")) return;
  if (!document_copy(input, tmp)) {
    discard_file(tmp);
    return;
  }
  bool converted = html_to_text(tmp, out) != 0;
  remove_file(tmp);
  if (!converted) {
    discard_file(out);
    return;
  }
  local_file_state state;
  copy_text(state.out, out, PATH_SIZE);
  run_menu(make_menu(show_local_file, LOCAL_FILE_ITEMS, true), state);
}

}  // namespace velk
