// The program-wide record of host services.
#include "platform/services.h"

namespace velk {
namespace {

// Until the program starts its terminal, nothing is shown and every key is
// Esc, so library code used without a console cannot hang.
class null_console : public console {
 public:
  void write_dos(unsigned char) override {}
  void write_screen(unsigned char) override {}
  void flush() override {}
  bool key_waiting() override { return false; }
  int read_key() override { return 27; }
  void suspend() override {}
  void resume() override {}
};

class null_process : public process {
 public:
  int run(const std::vector<std::string>&) override { return -1; }
};

}  // namespace

services& sys() {
  static null_console no_console;
  static null_process no_process;
  static services s{&no_console, &posix_disk_instance(), &no_process, &posix_clock_instance()};
  return s;
}

}  // namespace velk
