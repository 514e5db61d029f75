// The data directories: home_dir's netdata/ and those config.rc adds, one in use at a time.
#pragma once

namespace velk {

// Fills data_dirs from config.rc, settings.data_dir_count entries.
bool build_data_dirs();
void release_data_dirs();
// Cycles through data_dirs with the space bar; Enter takes, Esc keeps.
const char* choose_data_dir();

}  // namespace velk
