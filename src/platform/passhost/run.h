// The run both pass-through programs share: the command line as the other
// targets take it, the rehearsal switch, and the system's entry on the host.
#pragma once

#include "platform/host/host.h"

namespace passhost {

// Runs the system's entry (argv[0] the program's own full path, so the
// default image inside it is found) and returns its exit status. `name`
// starts the program's own lines ("cdrwflash-sg"). The platform puts its
// drives at the positions before and lets them go after.
int run_program(host::Host &host, const char *name, int argc, char *argv[]);

}  // namespace passhost
