// The packet-driver TCP/IP kit as the adapter sees it; abstract so tests can script it.
#pragma once

#include <cstdint>

#include "transport/wattcp_config.h"

namespace velk {

class wattcp_kit {
 public:
  virtual ~wattcp_kit() = default;
  // Reads WATTCP.CFG and makes the network usable; ends the program itself
  // when it cannot.
  virtual void start() = 0;
  // Seconds bounding establishment and close (SOCKDELAY).
  virtual int socket_delay() = 0;
  // IPv4 address in host byte order, 0 on failure; bounded by DOMAINTO.
  virtual uint32_t resolve(const char* host) = 0;
  // Starts an active open; 0 when the kit refuses (no route, no socket).
  virtual int open(uint32_t address, uint16_t port) = 0;
  virtual void set_binary() = 0;
  // 0 when established; otherwise non-zero with status -1, the socket
  // closed. A refusal by the peer looks like a time-out.
  virtual int wait_established(int seconds, int& status) = 0;
  // 0 once the connection is gone.
  virtual int poll() = 0;
  // Blocks until count bytes have arrived or the connection has ended.
  virtual uint16_t read(char* buffer, uint16_t count) = 0;
  // count when queued, 0 when the connection died first.
  virtual uint16_t write(const char* buffer, uint16_t count) = 0;
  virtual void close() = 0;
  virtual void wait_closed(int seconds, int& status) = 0;
};

// The kit the adapter uses: the POSIX-socket one unless a test put another.
wattcp_kit& wattcp();
void set_wattcp_kit(wattcp_kit* kit);  // nullptr: back to the POSIX one

// The POSIX-socket kit, for its own tests.
wattcp_kit& posix_wattcp_kit();
// Replaces the settings of the POSIX kit (tests: short limits).
void posix_wattcp_configure(const wattcp_config& config);

}  // namespace velk
