// Link records, the scanners of HTML documents, and link following.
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

// Appends the records of one tag (TAG_A, TAG_AREA or TAG_IMG) to the link
// file; 0 when a file cannot be opened.
int link_extract(const char* document, const char* link_file, int pass);
// Anchors, then areas, then images.
int link_extract_all(const char* document, const char* link_file);
// Links of every marked HTML document, picked and queued in retr_lst;
// returns the number of addresses queued.
int follow_links(const char* marks);
// The picker over one link file, then the queueing and the mail drafts.
int link_choose(const char* link_file, const char* base, const char* title);
// Absolute address of relative against base into result (130 bytes); 0 when
// none can be made.
int url_resolve(const char* relative, const char* base, char* result);

}  // namespace velk
