// The link picker: pages through one link file and marks the links to follow.
#pragma once

#include "convert/link_record.h"

namespace velk {

// Number of links marked ('*' in marks, n bytes), or KEY_ESCAPE when the
// user left with Esc or the file cannot be opened.
int link_pick(const char* link_file, char* marks, int n);
// Link j as a list line, or in voice mode as a block of lines.
void link_show(const link_record& record, int j, int n, const char* marks);

}  // namespace velk
