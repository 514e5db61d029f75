// Link choice: the picker over one link file, then the picked addresses
// queued in retr_lst and the mail drafts written.
#pragma once

namespace velk {

// Returns the number of addresses queued.
int link_choose(const char* link_file, const char* base, const char* title);

}  // namespace velk
