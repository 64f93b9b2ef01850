// Test firmware kept off real drives. The image tool's firmware files (the
// build's service.bin, example and default images) carry the simulated
// drive's identity record in bank 0; a drive maker's never do. The targets
// that reach real hardware pass every file they open through admit_file,
// which refuses such a file unless the run was started as a rehearsal (a
// switch outside the program's command line: an environment variable, a
// boot option).
#pragma once
#include <stdint.h>

namespace rehearsal {

// At start-up, before the program runs: its own file (argv[0], whose
// firmware is the default image appended at its end; null when it has
// none) and whether the rehearsal switch was given.
void set_program(const char *own_path, bool allow_test_firmware);

// For a file just opened as `handle`, at offset 0, under the name `path`:
// 1 when the run may go on with it (the file is left at offset 0), 0 when
// it holds test firmware and the run is no rehearsal; the refusal line is
// then on the screen and the caller ends the run with status 1.
int admit_file(const char *path, int handle);

}  // namespace rehearsal
