// The scripted transport: net_* over canned replies, for tests above the
// transport interface.
#include "testing/fake_net.h"

#include <algorithm>
#include <cstring>

#include "shell/console.h"
#include "shell/messages.h"
#include "shell/text_util.h"
#include "transport/line_reader.h"
#include "transport/net.h"

namespace velk {

const char transport_word[] = "Packet Driver";

namespace {

// net_open takes the next reply off state.replies and keeps it in current; reads move position
// through its bytes, and sends append to the last entry of state.requests. Tests reach only state,
// through fake_net().
fake_net_state state;
fake_reply current;
size_t position = 0;
bool sent_once = false;

bool at_end() { return !state.connected || position >= current.bytes.size(); }

// The silence of a stalled server, or the break of a reset connection:
// true when the read must stop here, the failure noted.
bool stopped() {
  if (!state.connected) return true;
  // Equality is enough because no read moves position past a stop. Callers ask this before at_end,
  // so a break placed exactly at the end of the bytes is still reported. When both stops share an
  // offset, the reset wins.
  if (position == current.reset_at) {
    net_note_failure("connection reset");
    return true;
  }
  if (position == current.stall_at) {
    // When the keyboard watch ends the wait, no time-out is noted.
    if (!net_watch_keys()) net_note_failure("timed out");
    return true;
  }
  return false;
}

// The bytes net_read may hand out from here: up to the next stop.
size_t readable() {
  // With 10 bytes, stall_at 4 and position 0 this gives 4; the next read then meets the stall.
  size_t end = std::min({current.bytes.size(), current.reset_at, current.stall_at});
  return position < end ? end - position : 0;
}

}  // namespace

fake_net_state& fake_net() { return state; }

void fake_net_reset() {
  state = fake_net_state{};
  current = fake_reply{};
  position = 0;
  sent_once = false;
}

bool net_init() {
  ++state.inits;
  return !state.init_fails;
}

bool net_open(char* last_host, const char* host, uint16_t port) {
  net_reset_status();
  fake_reply reply;
  if (!state.replies.empty()) {
    // The reply is used up even when this open fails, so a script needs one entry per attempt,
    // failed ones included.
    reply = state.replies.front();
    state.replies.pop_front();
  } else {
    reply.refuse_open = true;  // nothing scripted: nobody listens
  }
  if (!reply.typed.empty() && state.on_typed) state.on_typed(reply.typed);
  // An empty host, or the last one again in any letter case, reuses last_host without a lookup.
  bool is_new = host[0] != '\0' && !equal_nocase(host, last_host);
  if (is_new) {
    ++state.lookups;
    state.looked_up.push_back(host);
    if (reply.lookup_fails) {
      net_note_failure("host not found");
      put_msg_format(49, true, {host});
      return false;
    }
    // Stored before the connection is tried, so after a refusal the next open of this host skips
    // the lookup.
    copy_text(last_host, host, HOST_SIZE);
  }
  if (reply.stall_open) {
    net_watch_keys();
    if (!net_cancelled()) {
      net_note_failure("timed out");
      put_text("Time out occurred.", true);
    }
    return false;
  }
  if (reply.refuse_open || last_host[0] == '\0') {
    net_note_failure("connection refused");
    put_msg(50, true);
    return false;
  }
  current = reply;
  position = 0;
  sent_once = false;
  state.connected = true;
  state.opened.push_back(std::string(last_host) + ":" + std::to_string(port));
  // The sends write to requests.back(), so each connection needs its own entry first; their check
  // of connected keeps them from touching an empty list.
  state.requests.emplace_back();
  if (is_new) put_msg_format(51, true, {host});
  return true;
}

bool net_close() {
  ++state.closes;
  state.connected = false;
  return true;
}

uint16_t net_read_line(char* buffer, uint16_t size) {
  return read_reply_line(buffer, size, [] {
    if (stopped() || at_end()) return -1;
    // The cast keeps a 0xFF byte at 255; as a signed char it would look like the -1 that ends the
    // line.
    return int(static_cast<unsigned char>(current.bytes[position++]));
  });
}

uint16_t net_read(char* buffer, uint16_t size) {
  if (stopped() || at_end()) return 0;
  size_t n = std::min<size_t>(size, readable());
  // A nonzero segment splits the reply into small reads, so callers must cope with getting fewer
  // bytes than they asked for.
  if (current.segment) n = std::min(n, current.segment);
  std::memcpy(buffer, current.bytes.data() + position, n);
  position += n;
  return uint16_t(n);
}

uint16_t net_send_text(const char* text) {
  // sent_once is shared with net_send, so the scripted failure hits the first send of either kind
  // on a connection, and a retry goes through.
  bool fail = current.send_fails && !sent_once;
  sent_once = true;
  if (fail || !state.connected) {
    net_note_failure("send failed");
    net_show_unsent(text);
    return 0;
  }
  state.requests.back() += text;
  return uint16_t(std::strlen(text));
}

uint16_t net_send(const char* data, uint16_t count) {
  bool fail = current.send_fails && !sent_once;
  sent_once = true;
  if (fail || !state.connected) return 0;
  state.requests.back().append(data, count);
  return count;
}

}  // namespace velk
