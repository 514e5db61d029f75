// The maintenance menu and the operations only it offers.
#pragma once

namespace velk {

void maintenance_menu();
bool sort_index_by_date();
void convert_local_file();

}  // namespace velk
