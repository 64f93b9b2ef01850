#include "platform/sim/bios_data.h"

namespace sim {

BiosData::BiosData(uint8_t disk_flag) { poke(kSegment, kDiskFlag, disk_flag); }

uint8_t BiosData::peek(uint16_t segment, uint16_t offset) const {
  auto it = bytes_.find(linear(segment, offset));
  return it == bytes_.end() ? 0 : it->second;
}

// Segments that overlap share bytes: 0040:008E and 0048:000E are both 0x48E.
void BiosData::poke(uint16_t segment, uint16_t offset, uint8_t value) { bytes_[linear(segment, offset)] = value; }

}  // namespace sim
