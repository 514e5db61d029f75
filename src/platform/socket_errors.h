// A few words for the reason a socket call failed, as the kept retrieval
// list shows it.
#pragma once

namespace velk {

// "connection refused", "timed out", ...; the host's own text otherwise.
const char* socket_error_reason(int error);

}  // namespace velk
