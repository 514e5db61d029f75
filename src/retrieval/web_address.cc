// Telling the schemes of addresses apart.
#include "retrieval/web_address.h"

#include "shell/text_util.h"

namespace velk {

// Classifies an address by its leading text alone, ignoring letter case; nothing after the scheme
// is examined.
bool url_is_https(const char* url) { return starts_with_nocase(url, "https://"); }

bool url_is_web(const char* url) {
  return starts_with_nocase(url, "http://") || url_is_https(url);
}

bool url_has_scheme(const char* text) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(text[0])) return false;
  const char* p = text + 1;
  while (letter(*p) || is_digit(*p) || *p == '+' || *p == '-' || *p == '.') ++p;
  // The colon is enough: "mailto:x" passes, while "h/b" stops at the slash and fails.
  return *p == ':';
}

}  // namespace velk
