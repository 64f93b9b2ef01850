// The program's own entry; a target's start-up calls it with the command
// line (argv[0] the program's full path). It ends through dos_exit.
#pragma once

int cdrwflash_main(int argc, char *argv[]);
