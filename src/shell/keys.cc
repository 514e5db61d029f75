// The key readers: commands, yes/no, line input, list-view entries and word choices.
// The program echoes what it accepts itself.
#include "shell/keys.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "platform/services.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {
namespace {

inline constexpr int BS = 0x08;
inline constexpr int TAB = 0x09;
inline constexpr int CR = 0x0D;

bool in_set(const char* keys, int c) {
  if (c <= 0 || c > 255) return false;
  char lc = ascii_lower(char(c));
  return lc != '\0' && std::strchr(keys, lc) != nullptr;
}

bool confirm_mode() { return (settings.flags & OPT_CONFIRM_KEY) != 0; }

bool nobody_answers = false;
int held_key = -1;  // read after a lone lead byte; the next key to handle

}  // namespace

void set_nobody_answers(bool on) { nobody_answers = on; }

int wait_key() {
  if (held_key >= 0) return std::exchange(held_key, -1);
  sys().console->flush();
  return sys().console->read_key();
}

void drop_waiting_key() {
  if (held_key >= 0)
    held_key = -1;
  else if (sys().console->key_waiting())
    sys().console->read_key();
}

namespace {

// The key after lead byte c when it is a second byte; otherwise -1, and that
// key (Enter, Esc, a letter) is handled for itself next, the lead dropped.
int trail_key() {
  int c2 = wait_key();
  if (c2 > 0 && c2 < 256 && is_trail_byte(static_cast<unsigned char>(c2))) return c2;
  held_key = c2;
  return -1;
}

// An ignored key takes its second code with it: the scan code of a two-code
// key, or the second byte of a double-byte character, which would otherwise
// pass for a command letter (the second byte of many kana is a letter).
// Other keys typed ahead are kept, so a quick typist or a script loses nothing.
void skip_rest_of_key(int c) {
  if (c == 0)
    drop_waiting_key();
  else if (c > 0 && c < 256 && is_lead_byte(static_cast<unsigned char>(c)))
    trail_key();
}

}  // namespace

int get_key_command(const char* keys) {
  int pending = 0;
  for (;;) {
    int c = wait_key();
    if (confirm_mode() && pending) {
      if (c == BS) {
        erase_chars(1);
        pending = 0;
        continue;
      }
      if (c == CR) {
        new_line();
        return ascii_lower(char(pending));
      }
    }
    if (c == 0 || !in_set(keys, c)) {
      skip_rest_of_key(c);
      continue;
    }
    if (c == TAB || c == CR || c == KEY_ESC) {
      new_line();
      return c;
    }
    if (c == '?' || c == '/') {
      put_char(static_cast<unsigned char>(c));
      new_line();
      return c;
    }
    if (!confirm_mode()) {
      put_char(static_cast<unsigned char>(c));
      new_line();
      return ascii_lower(char(c));
    }
    if (!pending) {
      put_char(static_cast<unsigned char>(c));
      pending = c;
    }
  }
}

bool ask_yes_no() {
  if (nobody_answers) {
    // Shown as a typed n would show.
    put_char('n');
    new_line();
    return false;
  }
  return get_key_command("yn") == 'y';
}

int list_prompt(const char* keys) {
  char set[24];
  std::strncpy(set, keys, 20);
  set[20] = '\0';
  if (voice_mode && !std::strchr(set, '?')) std::strcat(set, "?");
  for (;;) {
    put_msg(voice_mode ? 102 : 28, false);
    int k = get_key_command(set);
    if (k != '?') return k;
    put_msg(28, true);
  }
}

int read_line(char* buffer, int max, int mode) {
  if (nobody_answers) {
    buffer[0] = '\0';
    new_line();
    return KEY_ESCAPE;
  }
  int length = 0;
  if (mode & LINE_PREFILL) {
    length = int(strnlen(buffer, size_t(max)));
    buffer[length] = '\0';
    for (int i = 0; i < length; ++i) put_char(static_cast<unsigned char>(buffer[i]));
  }
  for (;;) {
    int c = wait_key();
    if (c > 0 && c < 256 && is_lead_byte(static_cast<unsigned char>(c))) {
      int c2 = trail_key();
      if (c2 >= 0 && (mode & LINE_KANJI) && length + 1 < max) {
        put_char(static_cast<unsigned char>(c));
        buffer[length] = char(c);
        put_char(static_cast<unsigned char>(c2));
        buffer[length + 1] = char(c2);
        length += 2;
      }
      continue;
    }
    if (c >= 0x20 && c <= 0x7E && length < max) {
      if (mode & LINE_MASK)
        put_char(voice_mode ? ' ' : '*');
      else
        put_char(static_cast<unsigned char>(c));
      if (voice_mode && (mode & LINE_HELP) && length == 0 && c == '?') {
        new_line();
        return KEY_HELP;
      }
      buffer[length++] = char(c);
      continue;
    }
    if (c == KEY_ESC) {
      buffer[0] = '\0';
      new_line();
      return KEY_ESCAPE;
    }
    if (c == CR) {
      buffer[length] = '\0';
      new_line();
      return length;
    }
    if (c == BS) {
      // Whole characters: find whether the last byte closes a double-byte one.
      bool second = false;
      for (int i = 0; i < length; ++i) {
        if (i + 1 < length && is_pair(static_cast<unsigned char>(buffer[i]),
                                      static_cast<unsigned char>(buffer[i + 1]))) {
          if (i + 1 == length - 1) second = true;
          ++i;
        }
      }
      if (length > 1 && second) {
        erase_chars(1);
        --length;
      }
      if (length > 0) {
        erase_chars(1);
        --length;
      }
    }
    if (c == 0) drop_waiting_key();
  }
}

ListCommand read_list_command(const char* keys) {
  ListCommand r;
  char entry[10];
  int n = 0;
  for (;;) {
    int c = wait_key();
    while (n < 9 &&
           (is_digit(char(c)) || (c == '-' && n >= 1) || (c == '*' && std::strchr(keys, '*')))) {
      put_char(static_cast<unsigned char>(c));
      entry[n++] = char(c);
      c = wait_key();
    }
    int code = 0;
    if (c == 'b' || c == 'B' || c == '-')
      code = LIST_PREVIOUS;
    else if (c == ',' || c == '<')
      code = LIST_FIRST;
    else if (c == '.' || c == '>')
      code = LIST_LAST;
    else if (c == ' ' || c == '+')
      code = LIST_NEXT;
    if (code) {
      new_line();
      r.first = r.last = int16_t(code);
      return r;
    }
    if (c == KEY_ESC) {
      new_line();
      r.first = r.last = KEY_ESCAPE;
      r.by_enter = 1;
      return r;
    }
    if (c == CR || c == '/') {
      int16_t by_enter = c == CR ? 1 : 0;
      if (n == 0) {
        new_line();
        r.first = r.last = LIST_ENTER;
        r.by_enter = by_enter;
        return r;
      }
      if (!is_digit(entry[0])) {
        new_line();
        r.first = r.last = int16_t(KEY_BASE + ascii_lower(entry[0]));
        r.by_enter = 1;
        return r;
      }
      // A number, or two joined by "-" (repeated "-" counting as one); each
      // part counts by its leading digits, so "5*" is 5 alone.
      long first = 0, last = -1;
      const char* p = std::from_chars(entry, entry + n, first).ptr;
      while (p < entry + n && *p != '-') ++p;
      while (p < entry + n && *p == '-') ++p;
      if (p < entry + n) {
        last = 0;
        std::from_chars(p, entry + n, last);
      }
      if (last < 0) {
        if (n > 4) {
          erase_chars(n);
          n = 0;
          continue;
        }
        last = first;
      }
      if (last < first) std::swap(first, last);
      if (first >= 10000) {
        erase_chars(n);
        n = 0;
        continue;
      }
      if (last > 32767) last = 32767;  // stays above any entry count
      new_line();
      r.first = int16_t(first);
      r.last = int16_t(last);
      r.by_enter = by_enter;
      return r;
    }
    if (c == BS && n > 0) {
      erase_chars(1);
      --n;
    }
    if (c != 0 && in_set(keys, c)) {
      if (c == TAB || c == '?' || c == '\\') {
        if (c == '?') put_char('?');
        new_line();
        r.first = r.last = int16_t(KEY_BASE + c);
        return r;
      }
      erase_chars(n);
      put_char(static_cast<unsigned char>(c));
      if (!confirm_mode()) {
        new_line();
        r.first = r.last = int16_t(KEY_BASE + ascii_lower(char(c)));
        return r;
      }
      // Held until Enter, which returns it as the entry's only character.
      entry[0] = char(c);
      n = 1;
      continue;
    }
    skip_rest_of_key(c);
  }
}

int choose_item(const char* const* words, int count, int start) {
  if (count <= 0) return start;
  int i = (start >= 0 && start < count) ? start : 0;
  put_raw(words[i]);
  for (;;) {
    int c = wait_key();
    if (c == ' ') {
      erase_chars(int(std::strlen(words[i])));
      i = (i + 1) % count;
      put_raw(words[i]);
    } else if (c == CR) {
      return i;
    } else if (c == KEY_ESC) {
      erase_chars(int(std::strlen(words[i])));
      put_raw(words[start]);
      return start;
    } else {
      skip_rest_of_key(c);
    }
  }
}

}  // namespace velk
