// Fuzzes the character-reference pass, and checks that running it from the
// returned position after every appended byte matches whole passes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "convert/entities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velk;
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  decode_entities(text.data());
  if (std::strlen(text.data()) > size) std::abort();

  // Bytes up to a NUL, appended one at a time as the converter does.
  std::vector<char> whole(size + 1, '\0');
  std::vector<char> step(size + 1, '\0');
  int length = 0;
  int clean = 0;
  for (size_t i = 0; i <= size; ++i) {
    decode_entities(whole.data());
    clean = decode_entities_from(step.data(), length, clean);
    if (std::strcmp(whole.data(), step.data()) != 0) std::abort();
    if (clean < 0 || clean > length) std::abort();
    if (i == size || data[i] == 0) break;
    size_t w = std::strlen(whole.data());
    whole[w] = char(data[i]);
    whole[w + 1] = '\0';
    step[size_t(length)] = char(data[i]);
    ++length;
    step[size_t(length)] = '\0';
  }
  return 0;
}
