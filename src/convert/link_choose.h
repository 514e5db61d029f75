// Link choice: the picker over a link file, then the picks queued and the mail drafts written.
#pragma once

namespace velk {

// Returns the number of addresses queued.
int link_choose(const char* link_file, const char* base, const char* title);

}  // namespace velk
