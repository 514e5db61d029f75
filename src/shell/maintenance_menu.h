// The maintenance menu and the operations only it offers.
#pragma once

namespace velk {

void maintenance_menu();
void convert_local_file();

}  // namespace velk
