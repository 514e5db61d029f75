// One reply line from a byte source, shared by every transport and the TLS layer.
#pragma once

#include <cstdint>

#include "transport/net.h"

namespace velk {

// Reads bytes from next_byte (a byte 0-255, or -1 at the end of the data) up
// to LF: CR is dropped, at most size - 1 bytes are stored and a NUL follows.
// A line the buffer could not hold whole is noted as cut.
template <class NextByte>
uint16_t read_reply_line(char* buffer, uint16_t size, NextByte next_byte) {
  uint16_t stored = 0;
  bool ended = false;  // by its LF or by the end of the data
  while (stored + 1 < size) {
    int c = next_byte();
    if (c < 0 || c == '\n') {
      ended = true;
      break;
    }
    if (c == '\r') continue;
    buffer[stored++] = char(c);
  }
  if (size > 0) buffer[stored] = '\0';
  net_note_line_cut(!ended);
  return stored;
}

// One line by read_line (a reader of the form above); the rest of a line
// longer than the buffer is read and dropped, never taken for a further line.
template <class ReadLine>
uint16_t read_line_dropping_rest(char* buffer, uint16_t size, ReadLine read_line) {
  uint16_t n = read_line(buffer, size);
  char rest[256];
  while (net_line_cut()) read_line(rest, uint16_t(sizeof rest));
  return n;
}

}  // namespace velk
