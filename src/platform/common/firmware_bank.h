// Whether a command packet carries a bank of firmware: MODE SELECT(10) of
// the vendor upgrade page. Once one has gone out the drive is taking new
// firmware, so from then on a break or a signal must not end the run.
#pragma once
#include <stdint.h>

namespace common {

constexpr uint8_t kModeSelect10 = 0x55;
constexpr uint8_t kUpgradePageCode = 0x2B;

// `opcode` and `page` are bytes 0 and 2 of the packet.
constexpr bool is_firmware_bank(uint8_t opcode, uint8_t page) {
  return opcode == kModeSelect10 && page == kUpgradePageCode;
}

}  // namespace common
