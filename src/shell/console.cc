// Console output through the one character routine chosen at start-up.
#include "shell/console.h"

#include "platform/services.h"
#include "shell/config.h"
#include "shell/text_util.h"

namespace velk {
namespace {

void dos_output(unsigned char c) { sys().console->write_dos(c); }
// The PC/AT BIOS teletype and the PC-98 console both reach the terminal.
void pcat_output(unsigned char c) { sys().console->write_screen(c); }
void pc98_output(unsigned char c) { sys().console->write_screen(c); }

}  // namespace

void (*put_char)(unsigned char c) = dos_output;

void select_output(int machine) {
  if (voice_mode) {
    put_char = dos_output;
    return;
  }
  switch (machine) {
    case MACHINE_PCAT:
      put_char = pcat_output;
      break;
    case MACHINE_PC98:
      put_char = pc98_output;
      break;
    default:
      put_char = dos_output;
      break;
  }
}

void new_line() {
  put_char('\r');
  put_char('\n');
}

void put_text(const char* text, bool newline) {
  if (!text || !*text) return;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  while (*t) {
    unsigned char c = *t;
    if (c == '\r' || c == '\n') {
      ++t;
      continue;
    }
    if (is_lead_byte(c)) {
      if (!t[1]) break;
      // A lead byte without its second byte is dropped alone.
      if (!is_trail_byte(t[1])) {
        ++t;
        continue;
      }
      put_char(c);
      put_char(t[1]);
      t += 2;
      continue;
    }
    put_char(c);
    ++t;
  }
  if (newline) new_line();
}

void erase_chars(int n) {
  for (int i = 0; i < n; ++i) {
    put_char('\b');
    put_char(' ');
    put_char('\b');
  }
}

void put_raw(const char* text) {
  for (const auto* t = reinterpret_cast<const unsigned char*>(text); *t; ++t) put_char(*t);
}

}  // namespace velk
