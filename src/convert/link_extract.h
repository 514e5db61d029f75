// Link extraction: an HTML document's anchors, areas and images as link records.
#pragma once

namespace velk {

// Appends the records of one tag (TAG_A, TAG_AREA or TAG_IMG) to the link
// file; 0 when a file cannot be opened.
int link_extract(const char* document, const char* link_file, int pass);
// Anchors, then areas, then images.
int link_extract_all(const char* document, const char* link_file);

}  // namespace velk
