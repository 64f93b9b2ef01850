// What the drive's answer to one SG_IO command means to the program: good,
// or failed with the ATAPI error register the program prints as errorcode.
#pragma once
#include <scsi/sg.h>

#include <cstdint>

namespace sg {

// Sense data as far as a drive or the kernel gave it.
struct SenseData {
  bool valid = false;
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  bool ili = false;  // fixed format only: incorrect length
  bool eom = false;  // fixed format only: end of medium
};

SenseData parse_sense(const uint8_t *sense, unsigned length);

// The error register for a failed command: the sense key in the high four
// bits; MCR (0x08) for 5A/01, EOM (0x02) and ILI (0x01) from the sense
// flags; ABRT (0x04) is not told by sense data and stays 0. A failure
// without sense (a time-out, a host adapter or driver error, a status other
// than CHECK) is ABORTED COMMAND, 0xB0, as the kernel reports its own
// time-outs.
uint8_t error_register(const SenseData &sense);

struct Outcome {
  bool good = false;
  uint8_t error = 0;
};

// From a completed SG_IO header (its status, host and driver status, sense).
// Good status with a residual count for data to the drive is a failure
// (0xB0): the drive ended the data phase early.
Outcome outcome_of(const sg_io_hdr_t &io);

}  // namespace sg
