// quillar-setup: the product's online installer. The command line is not read: the launch
// options are fixed and acquisition data comes from the program's own file name.
#include "installer/online/setup/setup_entry.h"

int main() { return setup::RunSetup(); }
