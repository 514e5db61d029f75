// Character references: the eight forms of ", &, < and >.
#include "convert/entities.h"

#include <cstring>

namespace velk {
namespace {

struct entity {
  const char* name;  // the text after "&"
  int length;
  char character;
};

inline constexpr entity ENTITIES[] = {
    {"#34;", 4, '"'},
    {"quot;", 5, '"'},
    {"#38;", 4, '&'},
    {"amp;", 4, '&'},
    {"#60;", 4, '<'},
    {"lt;", 3, '<'},
    {"#62;", 4, '>'},
    {"gt;", 3, '>'},
};
// No name is longer, so an "&" with this many bytes after it is decided.
inline constexpr int LONGEST_NAME = 5;

// The entity whose name follows text[at] ("&"), or null.
const entity* match(const char* text, int at, int length) {
  int left = length - at - 1;
  for (const entity& e : ENTITIES) {
    if (e.length <= left && std::memcmp(text + at + 1, e.name, e.length) == 0) return &e;
  }
  return nullptr;
}

}  // namespace

int decode_entities_from(char* text, int& length, int start) {
  if (start < 0) start = 0;
  if (start >= length) return length;
  const char* first = static_cast<const char*>(std::memchr(text + start, '&', length - start));
  if (!first) return length;
  int read = int(first - text);
  int write = read;
  int made_amp = -1;  // first "&" produced by this pass: examined by the next
  while (read < length) {
    char c = text[read];
    if (c == '&') {
      if (const entity* e = match(text, read, length)) {
        if (e->character == '&' && made_amp < 0) made_amp = write;
        text[write++] = e->character;
        read += 1 + e->length;
        continue;
      }
    }
    text[write++] = c;
    ++read;
  }
  length = write;
  text[length] = '\0';
  // An "&" with fewer bytes after it than the longest name may still
  // complete one when more text is appended.
  int live = length - LONGEST_NAME;
  if (live < start) live = start;
  int next = length;
  if (live < length) {
    const char* amp = static_cast<const char*>(std::memchr(text + live, '&', length - live));
    if (amp) next = int(amp - text);
  }
  if (made_amp >= 0 && made_amp < next) next = made_amp;
  return next;
}

void decode_entities(char* text) {
  int length = int(std::strlen(text));
  decode_entities_from(text, length, 0);
}

}  // namespace velk
