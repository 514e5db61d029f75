// The one menu loop: each menu is a title, a table of keys and handlers, and this loop.
#pragma once

#include <cstddef>

#include "shell/config.h"
#include "shell/console.h"
#include "shell/keys.h"

namespace velk {

// What a handler tells the loop; a value of 0 or more leaves the menu with it.
inline constexpr int MENU_STAY = -1;   // the round ends as usual
inline constexpr int MENU_AGAIN = -2;  // straight to the next round, skipping its end

template <class Context>
struct menu_item {
  char key;
  int (*run)(Context&);
  // Whether the key is taken this round; nullptr: always.
  bool (*offered)(const Context&) = nullptr;
};

template <class Context>
struct menu {
  // The title and, outside voice mode, the help, before each key; a value
  // of 0 or more leaves the menu with it instead.
  int (*show)(Context&);
  const menu_item<Context>* items;
  size_t count;
  bool new_line_after_key;
  // After each handler that asks for it; nullptr: nothing.
  void (*end_round)(Context&) = nullptr;
};

template <class Context>
bool only_in_voice_mode(const Context&) {
  return voice_mode;
}

template <class Context, size_t N>
constexpr menu<Context> make_menu(int (*show)(Context&), const menu_item<Context> (&items)[N],
                                  bool new_line_after_key, void (*end_round)(Context&) = nullptr) {
  return {show, items, N, new_line_after_key, end_round};
}

// Shows the menu, takes one of its keys, runs the key's handler, until a
// handler leaves; returns what it left with.
template <class Context>
int run_menu(const menu<Context>& m, Context& context) {
  for (;;) {
    if (int shown = m.show(context); shown >= 0) return shown;
    char keys[32];
    size_t n = 0;
    for (size_t i = 0; i < m.count && n + 1 < sizeof keys; ++i)
      if (!m.items[i].offered || m.items[i].offered(context)) keys[n++] = m.items[i].key;
    keys[n] = '\0';
    int key = get_key_command(keys);
    if (m.new_line_after_key) new_line();
    int result = MENU_STAY;
    for (size_t i = 0; i < m.count; ++i) {
      if (m.items[i].key == key) {
        result = m.items[i].run(context);
        break;
      }
    }
    if (result >= 0) return result;
    if (result == MENU_STAY && m.end_round) m.end_round(context);
  }
}

}  // namespace velk
