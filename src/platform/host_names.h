// File names between the program, which keeps every text in Shift_JIS, and
// the host. Under a UTF-8 locale the host's names are UTF-8, so that a name
// typed at a prompt is on disk as `ls` shows it; elsewhere bytes pass raw.
#pragma once

#include <string>

namespace velk {

// Decided once at start from the locale's character set; off until then.
void set_host_names_utf8(bool on);
bool host_names_utf8();
// True when the locale of the environment has the UTF-8 character set.
bool locale_is_utf8();

// A Shift_JIS name as the host spells it. A name that does not convert as a
// whole (bytes that are not Shift_JIS) is handed over unchanged.
std::string host_name(const char* name);
// A host name, an environment value or a command-line argument, in
// Shift_JIS; unchanged when it does not convert as a whole.
std::string program_name(const char* name);

}  // namespace velk
