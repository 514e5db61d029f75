// A scripted transport for tests above the transport interface: it plays a
// canned reply per connection, records every byte sent, and fails on request.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace velk {

struct fake_reply {
  std::string bytes;          // everything the server sends
  bool refuse_open = false;   // net_open fails with message 50
  bool lookup_fails = false;  // net_open fails with message 49
  bool send_fails = false;    // the first net_send_text fails
  size_t segment = 0;         // net_read hands out at most this many (0: all asked)
  // The connection breaks (a reset) once this many bytes have been read.
  size_t reset_at = std::string::npos;
  // The server falls silent here: the read waits on the keyboard watch,
  // and with no Esc waiting the wait ends as a time-out.
  size_t stall_at = std::string::npos;
  bool stall_open = false;  // the same while the connection is opened
  std::string typed;        // keys the user types as this connection opens (on_typed)
};

struct fake_net_state {
  std::deque<fake_reply> replies;      // one per net_open, in order
  std::vector<std::string> requests;   // all bytes sent per connection
  std::vector<std::string> opened;     // "host:port" per successful open
  std::vector<std::string> looked_up;  // host names, per lookup
  int lookups = 0;
  int inits = 0;
  int closes = 0;
  bool init_fails = false;
  bool connected = false;  // between a good net_open and net_close
  // Takes the keys of a reply's typed: the test's console.
  std::function<void(const std::string&)> on_typed;
};

// The state of the one fake transport; reset() between tests.
fake_net_state& fake_net();
void fake_net_reset();

}  // namespace velk
