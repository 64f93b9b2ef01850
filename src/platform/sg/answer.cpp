#include "platform/sg/answer.h"

namespace sg {

namespace {
constexpr uint8_t kAbortedCommand = 0x0B;
constexpr uint8_t kDriverMask = 0x0F;  // the driver status without its suggestion bits
constexpr uint8_t kDriverSense = 0x08;
}  // namespace

SenseData parse_sense(const uint8_t *s, unsigned length) {
  SenseData d;
  if (!s || length < 2) return d;
  uint8_t code = s[0] & 0x7F;
  if ((code == 0x70 || code == 0x71) && length >= 3) {
    d.valid = true;
    d.key = s[2] & 0x0F;
    d.ili = (s[2] & 0x20) != 0;
    d.eom = (s[2] & 0x40) != 0;
    if (length >= 13) d.asc = s[12];
    if (length >= 14) d.ascq = s[13];
  } else if (code == 0x72 || code == 0x73) {
    d.valid = true;
    d.key = s[1] & 0x0F;
    if (length >= 3) d.asc = s[2];
    if (length >= 4) d.ascq = s[3];
  }
  return d;
}

uint8_t error_register(const SenseData &s) {
  if (!s.valid) return static_cast<uint8_t>(kAbortedCommand << 4);
  uint8_t error = static_cast<uint8_t>(s.key << 4);
  if (s.asc == 0x5A && s.ascq == 0x01) error |= 0x08;
  if (s.eom) error |= 0x02;
  if (s.ili) error |= 0x01;
  return error;
}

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
