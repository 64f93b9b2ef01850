// Firmware files as a drive's maker ships them, made without the image
// tool: bytes of their own with no identity record, and for a new firmware
// image a trailer (bytes 0-8) whose checksum counts itself.
#pragma once
#include <cstdint>
#include <string>

namespace support {

inline constexpr uint32_t kFirmwareBytes = 262144;

inline uint16_t byte_sum(const std::string &bytes) {
  uint32_t sum = 0;
  for (char c : bytes) sum += static_cast<uint8_t>(c);
  return static_cast<uint16_t>(sum);
}

// 262144 bytes for `seed`. Given a five-character `agid`, a new firmware
// image with its trailer; without, a service firmware file (no trailer).
inline std::string vendor_firmware(uint32_t seed, const std::string &agid = "") {
  std::string bytes(kFirmwareBytes, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char &c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state >> 24);
  }
  if (agid.empty()) return bytes;
  bytes.replace(4, 5, agid.substr(0, 5));
  // 300 bytes from offset 64 make up the difference to a chosen sum.
  constexpr uint32_t kFill = 64, kFillLength = 300;
  for (uint32_t i = 0; i < kFillLength; ++i) bytes[kFill + i] = 0;
  static constexpr char hex[] = "0123456789ABCDEF";
  for (uint32_t x = 0; x <= 0xFFFF; ++x) {
    for (int i = 0; i < 4; ++i) bytes[i] = hex[(x >> (12 - 4 * i)) & 0xF];
    uint32_t need = (x - byte_sum(bytes)) & 0xFFFF;
    if (need > kFillLength * 255) continue;
    for (uint32_t i = 0; i < kFillLength && need > 0; ++i) {
      uint32_t part = need < 255 ? need : 255;
      bytes[kFill + i] = static_cast<char>(part);
      need -= part;
    }
    break;
  }
  return bytes;
}

}  // namespace support
