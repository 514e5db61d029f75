// The maintenance menu and the choice of the data directory.
#pragma once

namespace velk {

void maintenance_menu();
// Cycles through data_dirs with the space bar; Enter takes, Esc keeps.
const char* choose_data_dir();
void convert_local_file();

}  // namespace velk
