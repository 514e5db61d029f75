// Weak stand-ins for the converter parts still to come; the real
// definitions replace them at link time.
#include <cstdio>
#include <cstring>

#include "convert/html_to_text.h"
#include "shell/text_util.h"

namespace velk {

__attribute__((weak)) int html_to_text(const char* source, const char* destination) {
  std::FILE* in = std::fopen(source, "rb");
  if (!in) return 0;
  std::FILE* out = std::fopen(destination, "ab");
  if (!out) { std::fclose(in); return 0; }
  int c; bool tag = false;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '<') tag = true; else if (c == '>') tag = false; else if (!tag) std::fputc(c, out);
  }
  std::fclose(in); std::fclose(out);
  return 1;
}
__attribute__((weak)) int tag_attribute(char* result, const char* tag_text, const char* name, int max) {
  result[0] = 0;
  int at = find_text(tag_text, name, true);
  if (at <= 0 || tag_text[at - 1] != ' ') return 0;
  const char* eq = std::strchr(tag_text + at, '=');
  if (!eq) return 0;
  copy_attr_value(result, eq + 1, max);
  return result[0] != 0;
}

}  // namespace velk
