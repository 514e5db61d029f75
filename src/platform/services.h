// The program-wide record through which shared operations reach the host.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/process.h"

namespace velk {

struct services {
  velk::console* console;
  velk::disk* disk;
  velk::process* process;
  velk::clock* clock;
};

// Starts with the POSIX implementations; tests put fakes in and restore.
services& sys();

// The POSIX implementations themselves (platform/posix_*.cc).
console& posix_console_instance();
disk& posix_disk_instance();
process& posix_process_instance();
clock& posix_clock_instance();

// Puts the terminal into raw mode (when standard input is one), installs the
// signal handling (SIGINT and SIGQUIT ignored, the terminal restored on
// SIGTERM and SIGHUP and at exit) and selects the transcoding of output.
void posix_console_start();

// One line on the error stream, after the console's pending output: CR LF
// on a terminal (raw mode turns off its LF translation), LF elsewhere.
void error_line(const char* text);

}  // namespace velk
