// Program entry: the command line, the opening text, the unattended run and the main menu.
#include "shell/main_menu.h"

#include <cstring>

#include "index/document_menu.h"
#include "index/index_lock.h"
#include "platform/services.h"
#include "retrieval/http_get.h"
#include "retrieval/kept_list.h"
#include "retrieval/retrieve_menu.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/data_dirs.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/maintenance_menu.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/start_up.h"
#include "transport/net.h"

namespace velk {

void show_opening() {
  new_line();
  for (int n = 0; n <= 3; ++n) put_msg(n, true);
}

void show_banner() {
  format_text(msg_buffer,
              sizeof msg_buffer,
              "      for %s  -- velk 1.00, the offline web reader",
              {transport_word});
  put_text(msg_buffer, true);
}

int run_batch() {
  char path[PATH_SIZE];
  join_path(path, home_dir, "retr_lst");
  new_line();
  if (file_size(path) == 0) {
    put_msg(94, true);
    return 0;
  }
  // Without a terminal nobody can answer a question the run reaches.
  set_nobody_answers(!sys().console->is_terminal());
  int stored = retrieve_list(path);
  set_nobody_answers(false);
  if (stored != 0 && (settings.flags & OPT_DELETE_LIST)) list_after_run(path, last_run());
  return stored == 0 ? 1 : 0;
}

namespace {

struct main_state {};

int show_main(main_state&) {
  new_line();
  put_msg(5, true);
  if (!voice_mode) {
    new_line();
    put_msg(6, true);
    put_msg(18, false);
  }
  return MENU_STAY;
}

const menu_item<main_state> MAIN_ITEMS[] = {
    {'r',
     [](main_state&) {
       retrieve_menu();
       return MENU_STAY;
     }},
    {'b',
     [](main_state&) {
       document_index();
       return MENU_STAY;
     }},
    {'o',
     [](main_state&) {
       maintenance_menu();
       return MENU_STAY;
     }},
    {'q', [](main_state&) { return 0; }},
    {'?',
     [](main_state&) {
       if (voice_mode) {
         put_msg(6, true);
       } else {
         show_opening();
         show_banner();
       }
       return MENU_STAY;
     }},
    {'v',
     [](main_state&) {
       show_banner();
       return MENU_STAY;
     }},
    {KEY_ESC,
     [](main_state&) {
       if (voice_mode) put_msg(6, true);
       return MENU_STAY;
     }},
};

}  // namespace

void main_menu() {
  main_state state;
  run_menu(make_menu(show_main, MAIN_ITEMS, false), state);
}

namespace {

int finish(int code) {
  sys().console->flush();
  return code;
}

}  // namespace

int velk_main(int argc, char** argv) {
  sys().console = &posix_console_instance();
  sys().process = &posix_process_instance();
  select_output(MACHINE_DOS);
  bool batch = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-' && a[0] != '/') {
      new_line();
      put_text("Illegal option.", true);
      put_text("velk [-r] (r: retrive and quit)", true);
      return finish(1);
    }
    if (std::strpbrk(a + 1, "bB")) batch = true;
  }
  posix_console_start();
  if (!start_up()) return finish(1);
  // An erase, move or sort that an earlier run left half done is settled.
  recover_data_dirs();
  select_output(settings.machine);
  show_opening();
  if (!voice_mode) show_banner();
  int code = 0;
  if (batch)
    code = run_batch();
  else
    main_menu();
  release_data_dirs();
  return finish(code);
}

}  // namespace velk
