// Weak stand-ins for the parts still being built on other branches; the
// real definitions replace them at link time.
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string>

#include "index/document_menu.h"
#include "platform/services.h"
#include "retrieval/bookmarks.h"
#include "retrieval/http_get.h"
#include "retrieval/retrieve_menu.h"
#include "shell/maintenance_menu.h"
#include "transport/net.h"

namespace velk {

// A const at namespace scope has internal linkage by default; extern makes the name visible to
// other files, which a weak symbol needs.
__attribute__((weak)) extern const char transport_word[] = "Packet Driver";
__attribute__((weak)) bool retrieve_menu() { return false; }
__attribute__((weak)) void document_index() {}
__attribute__((weak)) void maintenance_menu() {}
// True lets start_up go on; false would end it whenever bookmark.rc is newer than bookmark.db.
__attribute__((weak)) bool bookmark_compile() { return true; }

namespace {
class stub_console : public console {
 public:
  void write_dos(unsigned char c) override { std::fputc(c, stdout); }
  void write_screen(unsigned char c) override { std::fputc(c, stdout); }
  void flush() override { std::fflush(stdout); }
  // Polling never reports a key, even with input ready on stdin; a caller has to block in
  // read_key.
  bool key_waiting() override { return false; }
  int read_key() override {
    int c = std::getchar();
    // End of input ends the program with status 1, so EOF is never handed out as a key.
    if (c == EOF) { std::fflush(stdout); std::exit(1); }
    return c;
  }
  void suspend() override {}
  void resume() override {}
};
class stub_process : public process {
 public:
  int run(const std::vector<std::string>&) override { return -1; }
};
}  // namespace

__attribute__((weak)) console& posix_console_instance() { static stub_console c; return c; }
__attribute__((weak)) void posix_console_start() {}
__attribute__((weak)) process& posix_process_instance() { static stub_process p; return p; }

}  // namespace velk
