// The velk programs: one entry for both, the transport chosen at link time.
#include "shell/main_menu.h"

int main(int argc, char** argv) { return velk::velk_main(argc, argv); }
