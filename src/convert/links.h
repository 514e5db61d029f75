// Link records and the head scan of HTML documents.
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

// Title (label) and base address (url) of an HTML document; 0 when it
// cannot be opened.
int head_scan(const char* path, link_record& result);

}  // namespace velk
