// Routes a request: the proxy of the environment or none, the CONNECT
// tunnel, the TLS session; reads lines of plain text out of the session.
#include "retrieval/connection.h"

#include <cstring>
#include <initializer_list>

#include "retrieval/proxy.h"
#include "retrieval/request_text.h"
#include "shell/console.h"
#include "shell/messages.h"
#include "shell/text_util.h"
#include "transport/line_reader.h"
#include "transport/net.h"
#include "transport/tls.h"

namespace velk {

namespace {

// Holds one connection at a time in `current`, and everything after the opening depends on that
// state. conn_open closes the previous connection, picks the route, opens the transport, asks the
// proxy for a tunnel if TLS must pass through one, then shakes hands, and fills `current` once all
// of that has succeeded. Reads and sends then go to the transport or the TLS session by
// `current.tls`. Line and block reads share `pending`, so a body continues exactly where the
// header lines stopped.
inline constexpr int STATUS_LINE_SIZE = 1023;
inline constexpr int SESSION_BLOCK = 4096;

struct connection_state {
  char server[HOST_SIZE] = {};  // as last_host: the name as first met
  char host[HOST_SIZE] = {};    // the name asked for this time
  uint16_t port = 0;
  bool tls = false;
  bool via_proxy = false;
  bool open = false;
};
connection_state current;

// Plain text out of the TLS session, kept so lines cost no call each.
char pending[SESSION_BLOCK];
// Unread bytes lie from pending_at up to pending_end; equal indices mean none are left.
size_t pending_at = 0;
size_t pending_end = 0;

// The connection's state starts afresh with this failure.
void failed_before_open(const char* reason) {
  // Copied before the reset, so a reason pointing into the status being reset stays readable.
  char copy[64];
  copy_text(copy, reason, sizeof copy);
  net_reset_status();
  net_note_failure(copy);
}

// Overwrites the block, so it may run only once every pending byte has been taken.
bool fill_pending() {
  pending_at = 0;
  pending_end = tls_read(pending, SESSION_BLOCK);
  return pending_end > 0;
}

void report(const char* pattern, std::initializer_list<fmt_arg> args) {
  char text[400];
  put_text(format_text(text, sizeof text, pattern, args), true);
}

// CONNECT host:port through the open connection to the proxy; true once the
// proxy has answered 2xx and the tunnel carries the bytes on.
bool open_tunnel(const proxy_route& proxy, const char* host, uint16_t port) {
  char text[REQUEST_TEXT_SIZE];
  connect_request_text(text, sizeof text, host, port);
  if (net_send_text(text) == 0) return false;
  char line[STATUS_LINE_SIZE + 1];
  uint16_t n = read_line_dropping_rest(line, STATUS_LINE_SIZE, net_read_line);
  // In "HTTP/1.1 200" the code starts at offset 9. A shorter line gives an empty code, whose first
  // test fails before code[1] is read.
  const char* code = n > 9 ? line + 9 : "";
  bool good = (starts_with_nocase(line, "HTTP/1.0 ") || starts_with_nocase(line, "HTTP/1.1 ")) &&
              code[0] == '2' && is_digit(code[1]) && is_digit(code[2]);
  if (!good) {
    report("Proxy %s:%d refused the tunnel: %.100s",
           {proxy.host, int(proxy.port), n ? line : "no reply"});
    net_note_failure("proxy refused the tunnel");
    return false;
  }
  // The rest of the proxy's header must be consumed up to its empty line, or the handshake would
  // take it for TLS bytes.
  while (read_line_dropping_rest(line, STATUS_LINE_SIZE, net_read_line) != 0) {
  }
  return true;
}

}  // namespace

bool conn_open(char* last_host, bool tls, const char* host, uint16_t port) {
  conn_close();
  const char* name = host[0] ? host : current.server;
  proxy_route proxy;
  if (!proxy_for(tls, name, proxy)) {
    failed_before_open("proxy setting not usable");
    return false;
  }
  // A proxy could be reached without any server name, so the missing name has to be caught here.
  if (proxy.use && !name[0]) {
    put_msg(50, true);  // no server named, none met before
    failed_before_open("no host");
    return false;
  }
  if (!net_open(last_host, proxy.use ? proxy.host : host, proxy.use ? proxy.port : port)) {
    if (proxy.use) {
      report("Proxy %s:%d cannot be reached.", {proxy.host, int(proxy.port)});
      char why[64];
      format_text(why, sizeof why, "proxy: %s", {net_failure_reason()});
      failed_before_open(why);
    }
    return false;
  }
  if (proxy.use && tls && !open_tunnel(proxy, name, port)) {
    net_close();
    return false;
  }
  if (tls) {
    char reason[TLS_REASON_SIZE];
    if (!tls_open(name, reason, sizeof reason)) {
      report("TLS handshake with %s:%d failed: %s", {name, int(port), reason});
      char why[64];
      format_text(why, sizeof why, "TLS: %s", {reason});
      net_note_failure(why);
      net_close();
      return false;
    }
  }
  // A name differing only in case keeps its first spelling in `server`, while `host` takes the new
  // one. Through a proxy, net_open is given only the proxy's name, so the server's is kept here.
  if (host[0] && !equal_nocase(host, current.server)) copy_text(current.server, host, HOST_SIZE);
  copy_text(current.host, name, HOST_SIZE);
  current.port = port;
  current.tls = tls;
  // False for a tunnel: the server at its far end gets an ordinary path, not a whole address.
  current.via_proxy = proxy.use && !tls;
  current.open = true;
  pending_at = pending_end = 0;
  return true;
}

// Name, port and scheme outlast the close; fetch_url still asks for conn_server() afterwards to
// build a redirected address.
bool conn_close() {
  if (!current.open) return true;
  if (current.tls) tls_close();
  current.open = false;
  return net_close();
}

uint16_t conn_read_line(char* buffer, uint16_t size) {
  if (!current.tls) return net_read_line(buffer, size);
  return read_reply_line(buffer, size, [] {
    if (pending_at == pending_end && !fill_pending()) return -1;
    // The cast keeps a byte 0xFF at 255, apart from the -1 that means no more input.
    return int(static_cast<unsigned char>(pending[pending_at++]));
  });
}

uint16_t conn_read(char* buffer, uint16_t size) {
  if (!current.tls) return net_read(buffer, size);
  // Bytes read ahead with the header lines go out first. With 3000 left and a size of 2048, calls
  // return 2048, then 952, and then read the session directly.
  if (pending_at < pending_end) {
    size_t n = pending_end - pending_at;
    if (n > size) n = size;
    std::memcpy(buffer, pending + pending_at, n);
    pending_at += n;
    return uint16_t(n);
  }
  return tls_read(buffer, size);
}

uint16_t conn_send_text(const char* text) {
  if (!current.tls) return net_send_text(text);
  size_t length = std::strlen(text);
  // All or nothing: a partly sent text counts as a failure and returns 0.
  if (tls_send(text, uint16_t(length)) == length) return uint16_t(length);
  if (!net_cancelled()) net_show_unsent(text);
  return 0;
}

const char* conn_server() { return current.server; }
const char* conn_host() { return current.host; }
uint16_t conn_port() { return current.port; }
bool conn_tls() { return current.tls; }
bool conn_via_proxy() { return current.via_proxy; }

bool conn_proxy_refused(uint32_t status, const char* status_line) {
  if (!current.via_proxy || (status != 407 && status != 502 && status != 504)) return false;
  report("The proxy refused the request: %.100s", {status_line});
  return true;
}

}  // namespace velk
