// Program entry: command line, opening text, banner, batch run, main menu.
#pragma once

namespace velk {


int velk_main(int argc, char** argv);
void show_opening();
void show_banner();
int run_batch();
void main_menu();

}  // namespace velk
