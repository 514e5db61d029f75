// The head scan: an HTML document's title and base address.
#pragma once

#include "convert/link_record.h"

namespace velk {

// Title (label) and base address (url) of an HTML document; 0 when it
// cannot be opened.
int head_scan(const char* path, link_record& result);

}  // namespace velk
