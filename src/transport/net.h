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

// What a short result of the operations above cannot say by itself; every
// adapter keeps these up to date, and net_open starts them afresh.
//
// True when the connection broke (a reset, a receive failure, a silence
// past the kit's limit, Esc) rather than ended by the peer's orderly close:
// the data read is not all there was.
bool net_failed();
// A few words on why the last open or read failed ("connection refused").
const char* net_failure_reason();
// True when the last net_read_line stopped at its size, before any LF.
bool net_line_cut();

// For the adapters.
void net_reset_status();
void net_note_failure(const char* reason);
void net_note_line_cut(bool cut);

// The keyboard while the network is waited on, when a person types at a
// terminal: Esc abandons the document being fetched, every other key is
// read and dropped, so nothing typed during the wait reaches the menus.
// The kits call net_watch_keys in every wait; true means give it up.
bool net_watch_keys();
// Esc presses since net_watch_reset, which each address of a run calls.
int net_watch_escapes();
bool net_cancelled();
void net_watch_reset();
// After Esc gave a document up: a moment in which a second Esc (a double
// press) still counts for the same address.
void net_watch_second_escape();

}  // namespace velk
