// The transport over the resident TCP/IP kernel and its socket library.
#include <cerrno>
#include <cstring>

#include "platform/socket_errors.h"
#include "shell/coding.h"
#include "shell/messages.h"
#include "shell/text_util.h"
#include "transport/line_reader.h"
#include "transport/net.h"
#include "transport/pctcp_library.h"

namespace velk {

// Carries one TCP connection over the calls of pctcp(), sharing the descriptor, the last address
// found and a receive buffer between the functions. net_open clears the old buffer and status,
// finds or reuses an address and connects; after that net_send writes the request, and
// net_read_line and net_read take the reply from the same buffer, so no body byte received along
// with the header is lost. Reads give 0 at the end and on a failure alike; the noted failure tells
// the two apart.
const char transport_word[] = "PC/TCP";

namespace {

int descriptor = -1;
uint8_t last_address[4] = {};  // as the host lookup delivers it

// Header lines are taken from blocks received whole; what follows the
// header stays here for the body.
inline constexpr int RECEIVE_BLOCK = 4096;
char received[RECEIVE_BLOCK];
// Unread bytes lie from received_at up to received_end; equal values mean the buffer is empty.
int received_at = 0;
int received_end = 0;

// One receive call; the failure reported once and noted.
int receive(char* buffer, int count) {
  int n = pctcp().recv(descriptor, buffer, count, 0);
  if (n < 0) {
    // Copied first, since the calls below may change errno.
    int error = errno;  // the library's error number
    if (!net_cancelled()) pctcp().perror("receive error");
    net_note_failure(error != 0 ? socket_error_reason(error) : "receive error");
    return 0;
  }
  return n;
}

inline constexpr int AF_INTERNET = 2;
inline constexpr int STREAM = 1;
inline constexpr int SOCKET_ADDRESS_SIZE = 16;

}  // namespace

bool net_init() {
  if (pctcp().kernel_present() != 0) return true;
  put_msg_format(48, true, {transport_word});
  return false;
}

bool net_open(char* last_host, const char* host, uint16_t port) {
  pctcp_library& lib = pctcp();
  net_reset_status();
  received_at = received_end = 0;
  // An empty name or the last one again, in either case of letters, reuses last_address without a
  // lookup.
  bool is_new = host[0] != '\0' && !equal_nocase(host, last_host);
  if (is_new) {
    uint8_t address[4];
    if (!lib.gethostbyname(host, address)) {
      net_note_failure("host not found");
      put_msg_format(49, true, {host});
      return false;
    }
    // Name and address change together, and before connecting, so a retry after a refused
    // connection needs no second lookup.
    copy_text(last_host, host, HOST_SIZE);
    std::memcpy(last_address, address, 4);
  } else if (std::memcmp(last_address, "\0\0\0\0", 4) == 0) {
    net_note_failure("no host");
    put_msg(50, true);  // an empty host before any connection
    return false;
  }
  int fd = lib.socket(AF_INTERNET, STREAM, 0);
  if (fd < 0) {
    net_note_failure("no socket");
    put_msg(50, true);
    return false;
  }
  uint8_t to[SOCKET_ADDRESS_SIZE] = {};
  put_u16le(to, AF_INTERNET);
  // Port 8080 is 0x1f90, so 0x1f goes first and 0x90 second.
  to[2] = uint8_t(port >> 8);  // network byte order
  to[3] = uint8_t(port);
  std::memcpy(to + 4, last_address, 4);
  if (lib.connect(fd, to, SOCKET_ADDRESS_SIZE) < 0) {
    int error = errno;  // the library's error number
    if (!net_cancelled()) lib.perror("connect error");
    net_note_failure(socket_error_reason(error));
    // The descriptor is not stored yet, so net_close could not close this socket.
    lib.close_socket(fd);
    return false;
  }
  descriptor = fd;
  if (is_new) put_msg_format(51, true, {host});
  return true;
}

bool net_close() {
  if (descriptor >= 0 && pctcp().close_socket(descriptor) < 0) pctcp().perror("close error");
  descriptor = -1;
  return true;
}

uint16_t net_read_line(char* buffer, uint16_t size) {
  return read_reply_line(buffer, size, [] {
    if (received_at == received_end) {
      received_at = 0;
      received_end = receive(received, RECEIVE_BLOCK);
      if (received_end == 0) return -1;
    }
    // Unsigned, so that byte 0xff gives 255 and not the -1 that ends the input.
    return int(static_cast<unsigned char>(received[received_at++]));
  });
}

uint16_t net_read(char* buffer, uint16_t size) {
  // Buffered bytes go out alone, without a receive to fill the rest: with 100 left and room for
  // 2048 the result is 100, and a short count does not mean the end.
  if (received_at < received_end) {
    int n = received_end - received_at;
    if (n > size) n = size;
    std::memcpy(buffer, received + received_at, size_t(n));
    received_at += n;
    return uint16_t(n);
  }
  return uint16_t(receive(buffer, size));
}

uint16_t net_send(const char* data, uint16_t count) {
  if (pctcp().send(descriptor, data, count, 0) < 0) {
    net_note_failure("send failed");
    if (!net_cancelled()) pctcp().perror("send error");
    return 0;
  }
  return count;
}

uint16_t net_send_text(const char* text) {
  uint16_t length = uint16_t(std::strlen(text));
  if (net_send(text, length) == length) return length;
  // A send given up with Esc is not shown as unsent text.
  if (!net_cancelled()) net_show_unsent(text);
  return 0;
}

}  // namespace velk
