// The transport over the packet-driver kit: one socket, the last host's address remembered.
#include <csignal>
#include <cstring>

#include "shell/console.h"
#include "shell/messages.h"
#include "shell/text_util.h"
#include "transport/line_reader.h"
#include "transport/net.h"
#include "transport/wattcp_kit.h"

namespace velk {

const char transport_word[] = "Packet Driver";

namespace {

bool started = false;
uint32_t last_address = 0;

inline constexpr int DOTTED_MAX = 15;  // "255.255.255.255"

void show_wait_status(int status) {
  if (status == -1) put_text("Time out occurred.", true);
  if (status == 1) put_text("Host closed connection.", true);
}

// Four dot-separated decimal parts, a * 2^24 + b * 2^16 + c * 2^8 + d modulo
// 2^32 with no range check (a part above 255 spills into the next byte).
// Anything else, or text longer than a dotted quad, is no address.
bool parse_dotted_quad(const char* text, uint32_t& address) {
  char copy[DOTTED_MAX + 2];
  if (copy_trimmed(copy, text, DOTTED_MAX + 1) > DOTTED_MAX) return false;
  const char* p = copy;
  uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *p++ != '.') return false;
    if (!is_digit(*p)) return false;
    uint32_t n = 0;
    while (is_digit(*p)) n = n * 10 + uint32_t(*p++ - '0');
    value = value * 256 + n;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p) return false;
  address = value;
  return true;
}

}  // namespace

bool net_init() {
  if (!started) {
    wattcp().start();
    // Starting the kit may install an interrupt handling of its own.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    started = true;
  }
  return true;
}

bool net_open(char* last_host, const char* host, uint16_t port) {
  wattcp_kit& kit = wattcp();
  net_reset_status();
  bool is_new = host[0] != '\0' && !equal_nocase(host, last_host);
  if (is_new) {
    uint32_t address = 0;
    if (is_digit(host[0])) {
      // Never looked up by name, even when it merely begins with a digit.
      if (!parse_dotted_quad(host, address) || address == 0) {
        net_note_failure("bad address");
        put_msg(50, true);
        return false;
      }
    } else {
      address = kit.resolve(host);
      if (net_cancelled()) return false;
      if (address == 0) {
        net_note_failure("host not found");
        put_msg_format(49, true, {host});
        return false;
      }
    }
    copy_text(last_host, host, HOST_SIZE);
    last_address = address;
  } else if (last_address == 0) {
    net_note_failure("no host");
    put_msg(50, true);  // an empty host before any connection
    return false;
  }
  if (kit.open(last_address, port) == 0) {
    net_note_failure("cannot connect");
    put_msg(50, true);
    return false;
  }
  kit.set_binary();
  int status = 0;
  if (kit.wait_established(kit.socket_delay(), status) != 0) {
    // Esc is no failure of the network to report.
    if (!net_cancelled()) show_wait_status(status);
    net_note_failure("timed out");
    return false;
  }
  if (kit.poll() == 0) {
    kit.close();
    net_note_failure("host closed connection");
    show_wait_status(1);
    return false;
  }
  if (is_new) put_msg_format(51, true, {host});
  return true;
}

bool net_close() {
  wattcp_kit& kit = wattcp();
  kit.close();
  int status = 0;
  kit.wait_closed(kit.socket_delay(), status);
  return true;
}

uint16_t net_read_line(char* buffer, uint16_t size) {
  wattcp_kit& kit = wattcp();
  return read_reply_line(buffer, size, [&kit] {
    char c;
    return kit.read(&c, 1) == 0 ? -1 : int(static_cast<unsigned char>(c));
  });
}

uint16_t net_read(char* buffer, uint16_t size) { return wattcp().read(buffer, size); }

uint16_t net_send(const char* data, uint16_t count) {
  uint16_t sent = wattcp().write(data, count);
  if (sent == 0 && count > 0) net_note_failure("send failed");
  return sent;
}

uint16_t net_send_text(const char* text) {
  uint16_t sent = net_send(text, uint16_t(std::strlen(text)));
  if (sent == 0 && !net_cancelled()) net_show_unsent(text);
  return sent;
}

}  // namespace velk
