// Fuzzes address resolution with a link and a base taken from a document:
// whatever they hold, a result fits the list's 128 bytes and is an http or
// https address, and "//" links and other schemes keep their rules.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/url_resolve.h"
#include "retrieval/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velk;
  // The link up to the first NUL, the base after it; each at most 128 bytes
  // as the link record and the index entry hold them.
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\0');
  std::string relative = input.substr(0, cut).substr(0, 128);
  std::string base = cut == std::string::npos ? "http://h/d/x.html" : input.substr(cut + 1);
  base = base.substr(0, base.find('\0')).substr(0, 128);
  char result[130];
  std::memset(result, 'x', sizeof result);
  if (url_resolve(relative.c_str(), base.c_str(), result) == 0) return 0;
  size_t n = strnlen(result, sizeof result);
  if (n > 128) std::abort();
  if (!url_is_web(result)) std::abort();
  if (url_has_scheme(relative.c_str()) && !url_is_web(relative.c_str())) std::abort();
  if (relative.rfind("//", 0) == 0 && url_is_https(result) != url_is_https(base.c_str()))
    std::abort();
  return 0;
}
