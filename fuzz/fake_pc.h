// A scripted PC for the fuzz targets: the platform functions of hw.h and
// dos.h over a virtual clock, two 8259 masks and a vector table, with every
// IDE register answer and every interrupt taken from the fuzz input, and
// one read-only file held in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fakepc {

// dos_exit, out of the system code.
struct Exit {
  int status;
};

struct Counters {
  uint64_t data_words_read = 0;
  uint64_t data_words_written = 0;
  uint64_t interrupts = 0;    // raised by the script
  uint64_t script_bytes = 0;  // consumed
};

// A fresh PC: masks as the BIOS leaves them, vectors empty, the clock at 0.
// Register answers and interrupts come from `script` (copied).
void reset(const uint8_t *script, size_t size);
// The one file dos_open opens, whatever its name; `fail_reads_at` makes the
// read that starts at that offset or later fail outright (-1).
void set_file(const uint8_t *bytes, size_t size, int64_t fail_reads_at = -1);

int64_t now_us();
const Counters &counters();
uint8_t slave_mask();
uint8_t master_mask();
bool handler_installed(int vector);

}  // namespace fakepc
