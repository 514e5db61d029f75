// The Japanese codes and line-end kinds a document is found to use.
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

}  // namespace velk
