// What every adapter shares: the report of a text that could not be sent.
#include "transport/net.h"

#include "shell/console.h"
#include "shell/messages.h"

namespace velk {

void net_show_unsent(const char* text) {
  put_msg(47, false);
  for (const char* p = text; *p; ++p) {
    if (*p == '\n')
      put_raw("[LF]");
    else if (*p == '\r')
      put_raw("[CR]");
    else
      put_char(static_cast<unsigned char>(*p));
  }
  new_line();
}

}  // namespace velk
