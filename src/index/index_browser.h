// The index browser: pages through index.tbl and sets the selection marks.
#pragma once

#include "index/index_file.h"

namespace velk {

extern int current_page;

// Returns the number of marks made, or KEY_ESCAPE.
int index_browser(char* marks, bool last_page);
void entry_line(const index_entry& entry, int k, int n, const char* marks);
void entry_date_text(char* buffer, const char* format, const dos_date& date);
void write_index_list(const char* marks, int n);

}  // namespace velk
