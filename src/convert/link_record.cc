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

}  // namespace

void encode_link_record(const link_record& r, uint8_t* out) {
  std::memset(out, 0, LINK_RECORD_SIZE);
  put_u16le(out, r.kind);
  put_text_field(out + LABEL_OFFSET, r.label, sizeof r.label);
  put_text_field(out + URL_OFFSET, r.url, sizeof r.url);
}

void decode_link_record(const uint8_t* in, link_record& r) {
  r.kind = get_u16le(in);
  get_text_field(in + LABEL_OFFSET, r.label, sizeof r.label);
  get_text_field(in + URL_OFFSET, r.url, sizeof r.url);
}

}  // namespace velk
