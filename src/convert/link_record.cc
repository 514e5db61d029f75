// The link record's coding: kind, label and address at fixed offsets.
#include "convert/link_record.h"

#include <cstring>

#include "shell/coding.h"

namespace velk {

static_assert(2 + 81 + 129 == LINK_RECORD_SIZE);

namespace {

// Record layout: kind at 0 (2 bytes), label at 2 (81), url at 83 (129).
inline constexpr int LABEL_OFFSET = 2;
inline constexpr int URL_OFFSET = 83;

// Copies a NUL-terminated field of size bytes; the last byte always ends it.
void take_field(char* target, const uint8_t* source, int size) {
  std::memcpy(target, source, size_t(size));
  target[size - 1] = '\0';
}

}  // namespace

void encode_link_record(const link_record& r, uint8_t* out) {
  std::memset(out, 0, LINK_RECORD_SIZE);
  put_u16le(out, r.kind);
  std::memcpy(out + LABEL_OFFSET, r.label, strnlen(r.label, 80));
  std::memcpy(out + URL_OFFSET, r.url, strnlen(r.url, 128));
}

void decode_link_record(const uint8_t* in, link_record& r) {
  r.kind = get_u16le(in);
  take_field(r.label, in + LABEL_OFFSET, 81);
  take_field(r.url, in + URL_OFFSET, 129);
}

}  // namespace velk
