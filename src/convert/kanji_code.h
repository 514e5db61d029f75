// Japanese code detection and conversion into Shift_JIS with CR LF.
#pragma once

#include "convert/kanji_codes.h"

namespace velk {

bool code_detect(const char* path, code_info& info);
bool code_convert(const char* source, const char* destination, int code, int line_end);
int escape_mode(const char* sequence, int mode);

}  // namespace velk
