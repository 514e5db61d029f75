// Link following: the links of the marked HTML documents, picked and queued.
#pragma once

namespace velk {

// Links of every marked HTML document, picked and queued in retr_lst;
// returns the number of addresses queued.
int follow_links(const char* marks);

}  // namespace velk
