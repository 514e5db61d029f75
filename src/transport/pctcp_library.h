// The resident-kernel socket library as the adapter sees it; abstract so tests can script it.
#pragma once

#include <cstdint>

namespace velk {

class pctcp_library {
 public:
  virtual ~pctcp_library() = default;
  // Non-zero when the kernel is resident.
  virtual int kernel_present() = 0;
  // The first address of the host, 4 bytes in network order; false when
  // the name has no entry.
  virtual bool gethostbyname(const char* host, uint8_t address[4]) = 0;
  virtual int socket(int family, int type, int protocol) = 0;
  // address: the 16-byte internet socket address.
  virtual int connect(int descriptor, const uint8_t* address, int length) = 0;
  virtual int recv(int descriptor, char* buffer, int count, int flags) = 0;
  virtual int send(int descriptor, const char* buffer, int count, int flags) = 0;
  virtual int close_socket(int descriptor) = 0;
  // The text, ": ", the text of the current error and a line end, on the
  // error stream.
  virtual void perror(const char* text) = 0;
};

// The library the adapter uses: the host's sockets unless a test put another.
pctcp_library& pctcp();
void set_pctcp_library(pctcp_library* library);  // nullptr: the host's
// Seconds a receive or send of the host's sockets may wait for the peer
// before it fails as timed out (300 unless changed; tests: short limits).
void pctcp_host_inactivity(int seconds);

}  // namespace velk
