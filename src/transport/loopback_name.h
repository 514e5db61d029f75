// Names that are the loopback address without asking a resolver: "localhost"
// and every name under ".localhost", whatever the host's resolver knows.
#pragma once

#include <cstdint>
#include <cstring>

namespace velk {

inline constexpr uint32_t LOOPBACK_ADDRESS = 0x7f000001;  // 127.0.0.1

inline bool is_loopback_name(const char* host) {
  size_t n = std::strlen(host);
  if (n > 0 && host[n - 1] == '.') --n;  // the root's dot
  const char* tail = "localhost";
  if (n < 9) return false;
  for (size_t i = 0; i < 9; ++i)
    if ((host[n - 9 + i] | 0x20) != tail[i]) return false;
  return n == 9 || host[n - 10] == '.';
}

}  // namespace velk
