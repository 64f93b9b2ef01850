// The drive's answer to one SG_IO command as the errorcode the program prints.
#include <gtest/gtest.h>

#include <vector>

#include "platform/drives/atapi_device.h"
#include "platform/sg/answer.h"

namespace {

// The header points into sense, so the vector must outlive it and must not be resized. Its size
// serves as both the room offered and the bytes written; an empty vector means no sense came.
sg_io_hdr_t answered(uint8_t status, uint16_t host, uint16_t driver, std::vector<uint8_t> &sense) {
  sg_io_hdr_t io{};
  io.status = status;
  io.host_status = host;
  io.driver_status = driver;
  io.sbp = sense.data();
  io.mx_sb_len = static_cast<unsigned char>(sense.size());
  io.sb_len_wr = static_cast<unsigned char>(sense.size());
  return io;
}

// Byte 2 holds the flags (EOM, ILI) beside the key.
std::vector<uint8_t> fixed(uint8_t flags_key, uint8_t asc, uint8_t ascq) {
  const auto s = sim::fixed_format({flags_key, asc, ascq});
  return {s.begin(), s.end()};
}

// The error value is compared only when good is false.
struct Row {
  const char *what;
  uint8_t status;
  uint16_t host;
  uint16_t driver;
  std::vector<uint8_t> sense;
  bool good;
  uint8_t error;
};

TEST(SgAnswer, StatusAndSenseBecomeTheErrorRegister) {
  // The sense key goes into the high four bits: 3/0C/00 gives 0x30. For 0x65 the key 5 gives 0x50,
  // EOM (0x40) adds 0x02 and ILI (0x20) adds 0x01, together 0x53. The descriptor format has its
  // key in byte 1, so 0x04 gives 0x40. Failures without usable sense get 0xB0.
  const Row rows[] = {
      {"good", 0x00, 0, 0, {}, true, 0},
      {"good, sense flag from the driver alone", 0x00, 0, 0x08, {}, true, 0},
      {"bank sum mismatch (2/00/00)", 0x02, 0, 0x08, fixed(0x02, 0, 0), false, 0x20},
      {"flash write failed (3/0C/00)", 0x02, 0, 0x08, fixed(0x03, 0x0C, 0x00), false, 0x30},
      {"refused opcode (5/20/00)", 0x02, 0, 0x08, fixed(0x05, 0x20, 0x00), false, 0x50},
      {"tray locked (2/53/00)", 0x02, 0, 0x08, fixed(0x02, 0x53, 0x00), false, 0x20},
      {"time-out after the kernel's reset (B/00/00)", 0x02, 0, 0x08, fixed(0x0B, 0, 0), false, 0xB0},
      {"medium removal request sets MCR", 0x02, 0, 0x08, fixed(0x06, 0x5A, 0x01), false, 0x68},
      {"ILI and EOM from the flags", 0x02, 0, 0x08, fixed(0x65, 0, 0), false, 0x53},
      {"descriptor format", 0x02, 0, 0x08, {0x72, 0x04, 0x44, 0x00}, false, 0x40},
      {"CHECK without sense", 0x02, 0, 0, {}, false, 0xB0},
      {"host adapter time-out (DID_TIME_OUT)", 0x00, 0x03, 0, {}, false, 0xB0},
      {"drive gone (DID_NO_CONNECT)", 0x00, 0x01, 0, {}, false, 0xB0},
      {"driver time-out", 0x00, 0, 0x06, {}, false, 0xB0},
      {"BUSY status", 0x08, 0, 0, {}, false, 0xB0},
      {"sense of an unknown format", 0x02, 0, 0x08, {0x00, 0x00, 0x05}, false, 0xB0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // A copy, because the rows are const and the header needs a pointer it could write through.
    std::vector<uint8_t> sense = r.sense;
    sg_io_hdr_t io = answered(r.status, r.host, r.driver, sense);
    sg::Outcome o = sg::outcome_of(io);
    EXPECT_EQ(o.good, r.good) << r.what;
    if (!r.good) {
      EXPECT_EQ(o.error, r.error) << r.what;
    }
  }
}

TEST(SgAnswer, DataToTheDriveCutShortIsAFailure) {
  std::vector<uint8_t> none;
  sg_io_hdr_t io = answered(0x00, 0, 0, none);
  io.dxfer_direction = SG_DXFER_TO_DEV;
  // Status, host and driver all report success; the count of bytes not transferred is the only
  // sign of failure.
  io.resid = 40448;
  EXPECT_FALSE(sg::outcome_of(io).good);
  EXPECT_EQ(sg::outcome_of(io).error, 0xB0);
  // From the drive, a short answer is normal: its own lengths tell.
  io.dxfer_direction = SG_DXFER_FROM_DEV;
  // The residue is still 40448 here, so the direction alone changes the outcome.
  EXPECT_TRUE(sg::outcome_of(io).good);
}

}  // namespace
