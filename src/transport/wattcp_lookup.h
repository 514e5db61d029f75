// The kit's name lookup, bounded in time.
#pragma once

#include <cstdint>

namespace velk {

// IPv4 address of host in host byte order; 0 when it is not found within
// seconds (a lookup that outlives its wait finishes on its own and is dropped).
uint32_t wattcp_lookup(const char* host, int seconds);

}  // namespace velk
