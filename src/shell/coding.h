// The fixed-width fields of the binary records: little-endian numbers and
// zero-filled texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velk {

inline uint16_t get_u16le(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t get_s16le(const uint8_t* p) { return int16_t(get_u16le(p)); }
inline uint32_t get_u32le(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put_u16le(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put_u32le(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// A text field of size bytes keeps its terminator in the last byte whatever
// the text, and zeros after the text.
inline void put_text_field(uint8_t* out, const char* text, size_t size) {
  size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  std::memset(out + n, 0, size - n);
}
// text holds size bytes; a field that lacks its terminator gets one.
inline void get_text_field(const uint8_t* in, char* text, size_t size) {
  std::memcpy(text, in, size);
  text[size - 1] = '\0';
}

}  // namespace velk
