// Socket failures in a few words.
#include "platform/socket_errors.h"

#include <cerrno>
#include <cstring>

namespace velk {

namespace {

struct error_reason {
  int error;
  const char* reason;
};

// ECONNRESET, ECONNABORTED and EPIPE share one text.
inline constexpr error_reason REASONS[] = {
    {ECONNREFUSED, "connection refused"},
    {ETIMEDOUT, "timed out"},
    {ECONNRESET, "connection reset"},
    {ECONNABORTED, "connection reset"},
    {EPIPE, "connection reset"},
    {ENETUNREACH, "network unreachable"},
    {EHOSTUNREACH, "host unreachable"},
    {EADDRNOTAVAIL, "address not available"},
    {ECANCELED, "cancelled"},
};

}  // namespace

const char* socket_error_reason(int error) {
  for (const error_reason& r : REASONS)
    if (r.error == error) return r.reason;
  // Errors outside the table end here. A later strerror call may overwrite this text, unlike the
  // literals above, so a caller that keeps it must copy it.
  return std::strerror(error);
}

}  // namespace velk
