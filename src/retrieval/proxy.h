// The proxy a request goes through, from the environment as wget and curl
// read it: http_proxy for http:// addresses, https_proxy for https:// ones
// (each also in capitals), unless no_proxy names the host.
#pragma once

#include <cstdint>

#include "transport/net.h"

namespace velk {

struct proxy_route {
  bool use = false;
  char host[HOST_SIZE] = {};
  uint16_t port = 0;
};

// Default port of a proxy address without one, as curl has it.
inline constexpr uint16_t PROXY_PORT = 1080;

// The route for a request to host; false, with the reason shown, when the
// proxy setting cannot be used.
bool proxy_for(bool tls, const char* host, proxy_route& route);
// A proxy address "[http://][user@]host[:port][/]" into route; false when it
// names another scheme or no host.
bool proxy_parse(const char* text, proxy_route& route);
// no_proxy: names and domain suffixes (".example.com" or "example.com" take
// in every name under it), addresses, address/bits ranges, or "*", separated
// by commas or blanks; letter case ignored.
bool no_proxy_matches(const char* list, const char* host);

}  // namespace velk
