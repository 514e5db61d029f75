// HTML (Shift_JIS, CR LF) to plain text laid out for 79 columns.
#pragma once

namespace velk {

// Appends the text form of source to destination. 1 on success, 0 on failure.
int html_to_text(const char* source, const char* destination);

}  // namespace velk
