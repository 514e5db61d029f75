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

}  // namespace velk
