// URL splitting: host, port and path of an http address.
#pragma once

#include <cstdint>

namespace velk {

inline constexpr int URL_SIZE = 129;  // 128 characters and NUL

void url_split(const char* url, char* host, uint16_t& port, char* path);

}  // namespace velk
