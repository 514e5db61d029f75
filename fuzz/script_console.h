// The fuzz targets' console: output dropped, keys from a script, then Esc for ever.
#pragma once

#include <string>

#include "platform/console.h"

class script_console : public velk::console {
 public:
  void write_dos(unsigned char) override {}
  void write_screen(unsigned char) override {}
  void flush() override {}
  bool key_waiting() override { return at < keys.size(); }
  int read_key() override { return at < keys.size() ? (unsigned char)keys[at++] : 27; }
  void suspend() override {}
  void resume() override {}
  std::string keys;
  size_t at = 0;
};
