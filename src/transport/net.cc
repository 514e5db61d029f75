// What every adapter shares: the report of a text that could not be sent,
// the state of the connection beyond the counts, and the keyboard watch.
#include "transport/net.h"

#include <chrono>
#include <thread>

#include "platform/services.h"
#include "shell/console.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

inline constexpr int REASON_SIZE = 64;
inline constexpr int ESC_KEY = 27;
// A double press of Esc comes within this time.
inline constexpr int SECOND_ESCAPE_MS = 300;
inline constexpr int SECOND_ESCAPE_STEP_MS = 20;

struct connection_status {
  bool failed = false;
  bool line_cut = false;
  char reason[REASON_SIZE] = "";
};

connection_status status;
int escapes = 0;

}  // namespace

void net_show_unsent(const char* text) {
  put_msg(47, false);
  for (const char* p = text; *p; ++p) {
    if (*p == '\n')
      put_raw("[LF]");
    else if (*p == '\r')
      put_raw("[CR]");
    else
      put_char(static_cast<unsigned char>(*p));
  }
  new_line();
}

bool net_failed() { return status.failed; }
const char* net_failure_reason() { return status.reason; }
bool net_line_cut() { return status.line_cut; }

void net_reset_status() { status = connection_status{}; }

void net_note_failure(const char* reason) {
  // The first cause counts: a reset seen after Esc is still a cancel.
  if (!status.failed) copy_text(status.reason, reason, REASON_SIZE);
  status.failed = true;
}

void net_note_line_cut(bool cut) { status.line_cut = cut; }

bool net_watch_keys() {
  console* con = sys().console;
  if (con && con->is_terminal()) {
    while (con->key_waiting()) {
      int key = con->read_key();
      if (key == 0) {
        // The second code of a cursor or function key goes with it.
        if (con->key_waiting()) con->read_key();
      } else if (key == ESC_KEY) {
        ++escapes;
      }
    }
  }
  if (escapes > 0) net_note_failure("cancelled");
  return escapes > 0;
}

int net_watch_escapes() { return escapes; }
bool net_cancelled() { return escapes > 0; }
void net_watch_reset() { escapes = 0; }

void net_watch_second_escape() {
  console* con = sys().console;
  if (!con || !con->is_terminal()) return;
  for (int waited = 0; escapes == 1 && waited < SECOND_ESCAPE_MS; waited += SECOND_ESCAPE_STEP_MS) {
    con->flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(SECOND_ESCAPE_STEP_MS));
    net_watch_keys();
  }
}

}  // namespace velk
