// The pass-through program's run: the system's entry on a host console with
// the drives at the four positions.
#pragma once
#include <string>

#include "drives.h"
#include "platform/sim/host.h"

namespace sg {

// A refusal line on the screen, on a line of its own.
void say_on_screen(const std::string &line);

// Runs the program (argv[0] its own full path, so the default image inside
// it is found) and returns its exit status.
int run_program(sim::Host &host, Drives &drives, int argc, char *argv[]);

}  // namespace sg
