// Real-mode memory as far as the program looks at it: the BIOS data area
// (segment 0x0040) and, for any other address, bytes that start at zero.
#pragma once
#include <cstdint>
#include <map>

namespace sim {

class BiosData {
 public:
  static constexpr uint16_t kSegment = 0x0040;
  static constexpr uint16_t kDiskFlag = 0x008E;  // fixed-disk interrupt flag

  explicit BiosData(uint8_t disk_flag);

  uint8_t peek(uint16_t segment, uint16_t offset) const;
  void poke(uint16_t segment, uint16_t offset, uint8_t value);

  uint8_t disk_flag() const { return peek(kSegment, kDiskFlag); }

 private:
  static uint32_t linear(uint16_t segment, uint16_t offset) { return (static_cast<uint32_t>(segment) << 4) + offset; }
  std::map<uint32_t, uint8_t> bytes_;
};

}  // namespace sim
