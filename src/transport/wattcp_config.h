// The kit's settings file WATTCP.CFG: its settings, where it is, its reader.
#pragma once

namespace velk {

// The settings of the POSIX-socket kit.
struct wattcp_config {
  int sock_delay = 30;  // SOCKDELAY
  int domain_to = 0;    // DOMAINTO; 0: four times SOCKDELAY
  int inactive = 300;   // INACTIVITY: a silent connection ends after this
};
// Where WATTCP.CFG is looked for: $WATTCP_CFG (the file, or a directory
// holding it), else rc/WATTCP.CFG in $DORV. False when there is none.
bool wattcp_config_path(char* path, int size);
// Reads one configuration file over the defaults in config; a missing file
// leaves them. Bad lines are reported on the error stream and skipped.
void wattcp_read_config(const char* path, wattcp_config& config);

}  // namespace velk
