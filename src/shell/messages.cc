// The message table and the one formatter for the site's texts.
#include "shell/messages.h"

#include <cstdio>
#include <cstring>

#include "shell/console.h"
#include "shell/text_util.h"

namespace velk {

uint16_t message_table[MESSAGE_COUNT];
char message_area[MESSAGE_AREA_SIZE];
char msg_buffer[MSG_BUFFER_SIZE];
char line_buffer[LINE_BUFFER_SIZE];

const char* msg(int n) {
  if (n < 0 || n >= MESSAGE_COUNT) return "";
  uint16_t at = message_table[n];
  if (at >= MESSAGE_AREA_SIZE) return "";
  // The area is NUL-filled past the last text; a cache damaged elsewhere
  // still ends inside the area.
  if (!std::memchr(message_area + at, '\0', MESSAGE_AREA_SIZE - at)) return "";
  return message_area + at;
}

namespace {

struct out_buffer {
  char* p;
  size_t size;
  size_t n = 0;
  bool full = false;
  void put(char c) {
    if (n + 1 < size)
      p[n++] = c;
    else
      full = true;
  }
  void put_padded(const char* text, size_t len, int width, bool left, char pad) {
    int fill = width > int(len) ? width - int(len) : 0;
    if (!left)
      for (int i = 0; i < fill; ++i) put(pad);
    for (size_t i = 0; i < len; ++i) put(text[i]);
    if (left)
      for (int i = 0; i < fill; ++i) put(' ');
  }
};

}  // namespace

char* format_text(char* out, size_t size, const char* pattern,
                  std::initializer_list<fmt_arg> args) {
  if (size == 0) return out;
  out_buffer o{out, size};
  const fmt_arg* next = args.begin();
  const fmt_arg* end = args.end();
  for (const char* f = pattern; *f; ++f) {
    if (*f != '%') {
      o.put(*f);
      continue;
    }
    const char* start = f++;
    bool left = false, zero = false, plus = false, space = false;
    for (;; ++f) {
      if (*f == '-')
        left = true;
      else if (*f == '0')
        zero = true;
      else if (*f == '+')
        plus = true;
      else if (*f == ' ')
        space = true;
      else
        break;
    }
    int width = 0;
    while (is_digit(*f)) width = width < 1000 ? width * 10 + (*f++ - '0') : (f++, width);
    int precision = -1;
    if (*f == '.') {
      ++f;
      precision = 0;
      while (is_digit(*f))
        precision = precision < 1000 ? precision * 10 + (*f++ - '0') : (f++, precision);
    }
    while (*f == 'l' || *f == 'h') ++f;
    char conv = *f;
    if (!conv) break;
    if (conv == '%') {
      o.put('%');
      continue;
    }
    const fmt_arg* a = next != end ? next : nullptr;
    char num[40];
    switch (conv) {
      case 's': {
        if (a) ++next;
        const char* t = "";
        if (a && a->kind == fmt_arg::TEXT)
          t = a->text;
        else if (a) {
          std::snprintf(num, sizeof num, a->kind == fmt_arg::UNSIGNED ? "%llu" : "%lld", a->number);
          t = num;
        }
        size_t len = std::strlen(t);
        if (precision >= 0 && size_t(precision) < len) len = size_t(precision);
        o.put_padded(t, len, width, left, ' ');
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'c': {
        if (a) ++next;
        long long v = (a && a->kind != fmt_arg::TEXT) ? a->number : 0;
        if (!a) break;
        if (conv == 'c') {
          char ch = char(v);
          o.put_padded(&ch, 1, width, left, ' ');
          break;
        }
        char spec[16];
        int k = 0;
        spec[k++] = '%';
        if (plus) spec[k++] = '+';
        if (space) spec[k++] = ' ';
        spec[k++] = 'l';
        spec[k++] = 'l';
        spec[k++] = (conv == 'i') ? 'd' : conv;
        spec[k] = '\0';
        if (conv == 'u' || conv == 'x' || conv == 'X')
          std::snprintf(num,
                        sizeof num,
                        spec,
                        (unsigned long long)(a->kind == fmt_arg::UNSIGNED ? v : (unsigned)v));
        else
          std::snprintf(num, sizeof num, spec, v);
        size_t len = std::strlen(num);
        if (precision >= 0 && size_t(precision) > len && num[0] != '-') {
          char padded[40];
          size_t zeros = size_t(precision) - len;
          if (zeros > 30) zeros = 30;
          std::memset(padded, '0', zeros);
          std::memcpy(padded + zeros, num, len + 1);
          std::memcpy(num, padded, zeros + len + 1);
          len += zeros;
        }
        if (zero && !left && precision < 0 && width > int(len)) {
          const char* digits = num;
          if (*digits == '-' || *digits == '+' || *digits == ' ') o.put(*digits++), --width;
          o.put_padded(digits, std::strlen(digits), width, false, '0');
        } else {
          o.put_padded(num, len, width, left, ' ');
        }
        break;
      }
      default:
        // %n, %p and anything unknown take nothing and print nothing.
        (void)start;
        break;
    }
  }
  // Never leave half a Shift_JIS character at the cut.
  size_t n = o.n;
  if (o.full) {
    size_t i = 0;
    while (i < n) {
      if (is_lead_byte(static_cast<unsigned char>(out[i]))) {
        if (i + 1 >= n) break;
        i += is_trail_byte(static_cast<unsigned char>(out[i + 1])) ? 2 : 1;
      } else {
        ++i;
      }
    }
    n = i;
  }
  out[n] = '\0';
  return out;
}

const char* msg_format(int n, std::initializer_list<fmt_arg> args) {
  return format_text(msg_buffer, sizeof msg_buffer, msg(n), args);
}

void put_msg(int n, bool newline) { put_text(msg(n), newline); }

void put_msg_format(int n, bool newline, std::initializer_list<fmt_arg> args) {
  put_text(msg_format(n, args), newline);
}

}  // namespace velk
