// Unicode to Shift_JIS in the Windows-31J repertoire, from the generated table.
#include <cstdint>

#include "convert/kanji_code_steps.h"

namespace velk {
namespace {

constexpr uint32_t ENTRIES[] = {
#include "convert/kanji_code_cp932.inc"
};

struct cp932_table {
  uint16_t code[0x10000];
};

constexpr cp932_table make_table() {
  cp932_table t{};
  for (uint32_t e : ENTRIES) t.code[e >> 16] = uint16_t(e);
  return t;
}
constexpr cp932_table TABLE = make_table();

}  // namespace

const uint16_t* const CP932_CODES = TABLE.code;

uint16_t cp932_of(uint32_t point) { return point < 0x10000 ? TABLE.code[point] : 0; }

}  // namespace velk
