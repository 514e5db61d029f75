// The scripted transport: net_* over canned replies, for tests above the
// transport interface.
#include "testing/fake_net.h"

#include <algorithm>
#include <cstring>

#include "shell/messages.h"
#include "shell/text_util.h"
#include "transport/net.h"

namespace velk {

const char transport_word[] = "Packet Driver";

namespace {

fake_net_state state;
fake_reply current;
size_t position = 0;
bool sent_once = false;

bool at_end() { return !state.connected || position >= current.bytes.size(); }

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
  fake_reply reply;
  if (!state.replies.empty()) {
    reply = state.replies.front();
    state.replies.pop_front();
  } else {
    reply.refuse_open = true;  // nothing scripted: nobody listens
  }
  bool is_new = host[0] != '\0' && !equal_nocase(host, last_host);
  if (is_new) {
    ++state.lookups;
    state.looked_up.push_back(host);
    if (reply.lookup_fails) {
      put_msg_format(49, true, {host});
      return false;
    }
    copy_text(last_host, host, HOST_SIZE);
  }
  if (reply.refuse_open || last_host[0] == '\0') {
    put_msg(50, true);
    return false;
  }
  current = reply;
  position = 0;
  sent_once = false;
  state.connected = true;
  state.opened.push_back(std::string(last_host) + ":" + std::to_string(port));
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
  uint16_t stored = 0;
  while (stored + 1 < size && !at_end()) {
    char c = current.bytes[position++];
    if (c == '\n') break;
    if (c == '\r') continue;
    buffer[stored++] = c;
  }
  if (size > 0) buffer[stored] = '\0';
  return stored;
}

uint16_t net_read(char* buffer, uint16_t size) {
  if (at_end()) return 0;
  size_t n = std::min<size_t>(size, current.bytes.size() - position);
  if (current.segment) n = std::min(n, current.segment);
  std::memcpy(buffer, current.bytes.data() + position, n);
  position += n;
  return uint16_t(n);
}

uint16_t net_send_text(const char* text) {
  bool fail = current.send_fails && !sent_once;
  sent_once = true;
  if (fail || !state.connected) {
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
