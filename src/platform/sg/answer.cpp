#include "platform/sg/answer.h"

namespace sg {

namespace {
constexpr uint8_t kDriverMask = 0x0F;  // the driver status without its suggestion bits
constexpr uint8_t kDriverSense = 0x08;
}  // namespace

Outcome outcome_of(const sg_io_hdr_t &io) {
  uint8_t driver = static_cast<uint8_t>(io.driver_status & kDriverMask);
  bool good = io.status == 0 && io.host_status == 0 && (driver == 0 || driver == kDriverSense);
  // A residual count is never trusted to be there, but one given for data
  // to the drive means the drive did not take all of it.
  if (good && io.dxfer_direction == SG_DXFER_TO_DEV && io.resid > 0) return {false, error_register(SenseData{})};
  if (good) return {true, 0};
  SenseData sense = io.sb_len_wr > 0 ? parse_sense(io.sbp, io.sb_len_wr) : SenseData{};
  return {false, error_register(sense)};
}

}  // namespace sg
