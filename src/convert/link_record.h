// The link record: one 212-byte entry of a link file, and its coding.
#pragma once

#include <cstdint>

namespace velk {

inline constexpr int LINK_RECORD_SIZE = 212;
inline constexpr int LINK_HREF = 0;
inline constexpr int LINK_MAIL = 1;
inline constexpr int LINK_MAP = 2;
inline constexpr int LINK_IMG = 3;

struct link_record {
  uint16_t kind = 0;
  char label[81] = {};
  char url[129] = {};
};

void encode_link_record(const link_record& r, uint8_t* out);
void decode_link_record(const uint8_t* in, link_record& r);

}  // namespace velk
