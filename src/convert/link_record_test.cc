// Tests of the link record layout.
#include "convert/link_record.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace velk {
namespace {

// Encodes one record over a buffer filled with 0xAA and decodes it again, so that any byte the
// coding leaves unwritten would show.
TEST(LinkRecordCoding, FieldsAtTheirOffsets) {
  link_record r;
  r.kind = LINK_MAP;
  std::strcpy(r.label, "Map");
  std::strcpy(r.url, "http://h/x");
  uint8_t raw[LINK_RECORD_SIZE];
  std::memset(raw, 0xAA, sizeof raw);
  encode_link_record(r, raw);
  std::string b(reinterpret_cast<char*>(raw), sizeof raw);
  EXPECT_EQ(b.substr(0, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(b.substr(2, 4), std::string("Map\0", 4));
  EXPECT_EQ(b.substr(6, 77), std::string(77, '\0'));
  EXPECT_EQ(b.substr(83, 11), std::string("http://h/x\0", 11));
  EXPECT_EQ(b.substr(94), std::string(212 - 94, '\0'));

  // Offset 82 is the last byte of the 81-byte label. The decoded label still ends at the NUL after
  // Map, and the url behind it must come out unharmed.
  raw[2 + 80] = 'x';  // a label without its terminator
  link_record back;
  decode_link_record(raw, back);
  EXPECT_EQ(back.kind, LINK_MAP);
  EXPECT_STREQ(back.label, "Map");
  EXPECT_STREQ(back.url, "http://h/x");
}

}  // namespace
}  // namespace velk
