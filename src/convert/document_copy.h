// A stored document copied into Shift_JIS with CR LF line ends.
#pragma once

namespace velk {

// Appends the converted source to target; true on success.
bool document_copy(const char* source, const char* target);

}  // namespace velk
