// The transport interface: one TCP connection at a time; each program links one adapter.
#pragma once

#include <cstdint>

namespace velk {

inline constexpr int HOST_SIZE = 129;  // last_host: 128 characters and NUL

// Names the linked adapter in the banner: "Packet Driver" or "PC/TCP".
extern const char transport_word[];

bool net_init();
// last_host is the caller's 129-byte buffer, cleared at the start of a run.
bool net_open(char* last_host, const char* host, uint16_t port);
bool net_close();
uint16_t net_read_line(char* buffer, uint16_t size);
uint16_t net_read(char* buffer, uint16_t size);
uint16_t net_send_text(const char* text);
// Message 47, then the text with CR and LF shown as [CR] and [LF].
void net_show_unsent(const char* text);

// The line reading every adapter shares: bytes from read_byte (false at the
// end of the data) up to LF, CR dropped, at most size - 1 kept; returns the
// number kept.
template <class ReadByte>
uint16_t net_collect_line(char* buffer, uint16_t size, ReadByte read_byte) {
  uint16_t stored = 0;
  while (stored + 1 < size) {
    char c;
    if (!read_byte(c)) break;
    if (c == '\n') break;
    if (c == '\r') continue;
    buffer[stored++] = c;
  }
  if (size > 0) buffer[stored] = '\0';
  return stored;
}

}  // namespace velk
