// Japanese code detection and conversion into Shift_JIS with CR LF.
#pragma once

#include <cstdint>

namespace velk {

inline constexpr int CODE_JIS = 1;
inline constexpr int CODE_SJIS = 2;
inline constexpr int CODE_EUC = 3;
inline constexpr int CODE_UTF8 = 4;

inline constexpr int EOL_CRLF = 0;
inline constexpr int EOL_CR = 1;
inline constexpr int EOL_LF = 2;

struct code_info {
  int code = CODE_JIS;
  int line_end = EOL_CRLF;
  uint32_t line_ends = 0;
};

bool code_detect(const char* path, code_info& info);
bool code_convert(const char* source, const char* destination, int code, int line_end);
int escape_mode(const char* sequence, int mode);

}  // namespace velk
