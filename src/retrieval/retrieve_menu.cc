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
#include "shell/menu.h"
#include "shell/messages.h"

namespace velk {

namespace {

// Runs a menu over the retrieval list file. Each display recounts the list into retrieve_state,
// and the key guards and the Esc handler rely on that count. Handlers return MENU_STAY to come
// back to the menu, 1 after a retrieval that stored something and 0 to leave without one;
// retrieve_menu reports only 1 as true.
struct retrieve_state {
  char path[PATH_SIZE];
  int n = 0;  // entries in the list this round
};

void show_help(int n) { put_msg(n == 0 ? 7 : 8, true); }

int show_retrieve(retrieve_state& r) {
  new_line();
  r.n = list_count(r.path);
  if (r.n == 0) {
    put_msg(29, true);
    // Without a list file there is nothing to edit or fill, so 0 ends the menu before a key is
    // read.
    if (!list_create(r.path)) return 0;
  } else {
    put_msg_format(30, true, {r.n});
  }
  if (!voice_mode) {
    new_line();
    show_help(r.n);
    put_msg(18, false);
  }
  return MENU_STAY;
}

bool list_not_empty(const retrieve_state& r) { return r.n != 0; }

const menu_item<retrieve_state> RETRIEVE_ITEMS[] = {
    {'e',
     [](retrieve_state& r) {
       edit_file(r.path);
       return MENU_STAY;
     }},
    {'b',
     [](retrieve_state& r) {
       list_add_bookmarks(r.path);
       return MENU_STAY;
     }},
    {KEY_ESC,
     [](retrieve_state& r) {
       // With no entries the file is just what show_retrieve created, so it is not left behind.
       if (r.n == 0 && file_exists(r.path)) remove_file(r.path);
       return 0;
     }},
    {'r',
     [](retrieve_state& r) {
       new_line();
       if (retrieve_list(r.path) == 0) return MENU_STAY;
       // Reached only after a nonzero result, so a run that stored nothing keeps its list for
       // another try.
       if (settings.flags & OPT_DELETE_LIST) list_after_run(r.path, last_run());
       return 1;
     },
     list_not_empty},
    {'d',
     [](retrieve_state& r) {
       put_msg(31, false);
       if (!ask_yes_no()) return MENU_STAY;
       remove_file(r.path);
       new_line();
       return 0;
     },
     list_not_empty},
    {'?',
     [](retrieve_state& r) {
       show_help(r.n);
       return MENU_STAY;
     },
     only_in_voice_mode<retrieve_state>},
};

}  // namespace

bool retrieve_menu() {
  retrieve_state state;
  list_path(state.path);
  return run_menu(make_menu(show_retrieve, RETRIEVE_ITEMS, true), state) == 1;
}

}  // namespace velk
