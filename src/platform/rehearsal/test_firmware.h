// Test firmware kept off real drives. The image tool's firmware files (the
// build's service.bin, example and default images) carry the simulated
// drive's identity record in bank 0; a drive maker's never do. The targets
// that reach real hardware pass every file they open through admit_file,
// which refuses such a file unless the run was started as a rehearsal (a
// switch outside the program's command line: an environment variable, a
// boot option) on an emulated PC.
#pragma once
#include <stdint.h>

namespace rehearsal {

// At start-up, before the program runs: its own file (argv[0], whose
// firmware is the default image appended at its end; null when it has
// none) and whether the rehearsal switch was given. The switch is taken
// only when running_on_emulator() says so; on a real PC a rehearsal
// bundle's printed switch would let test firmware into a real drive.
void set_program(const char *own_path, bool rehearsal_switch);

// Each target that reaches real hardware defines it: true only when the
// program sees signs that it runs on an emulated PC (an emulator's firmware
// tables, BIOS strings or configuration device), false when it cannot
// tell. Called at start-up only when the switch is set, before any drive
// is touched; it must not touch a drive itself.
bool running_on_emulator();

// For a file just opened as `handle`, at offset 0, under the name `path`:
// 1 when the run may go on with it (the file is left at offset 0), 0 when
// it holds test firmware and the run is no rehearsal; the refusal line is
// then on the screen and the caller ends the run with status 1.
int admit_file(const char *path, int handle);

}  // namespace rehearsal
