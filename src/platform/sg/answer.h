// What the drive's answer to one SG_IO command means to the program: good,
// or failed with the ATAPI error register the program prints as errorcode.
#pragma once
#include <scsi/sg.h>

#include <cstdint>

#include "platform/common/pass_through.h"

namespace sg {

using common::error_register;
using common::parse_sense;
using common::SenseData;

struct Outcome {
  bool good = false;
  uint8_t error = 0;
};

// From a completed SG_IO header (its status, host and driver status, sense).
// Good status with a residual count for data to the drive is a failure
// (0xB0): the drive ended the data phase early.
Outcome outcome_of(const sg_io_hdr_t &io);

}  // namespace sg
