// The identity record at offset 32 of bank 0 that the build's test firmware
// carries and a drive maker's never does: "CDRWFWID", a role byte ('S'
// service, 'N' normal), four revision characters and three reserved bytes.
// The image tool writes it, the simulated drive reads it, and the programs
// that reach real hardware refuse a file that has it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace common {

constexpr uint32_t kIdentityOffset = 32;
constexpr char kIdentityMagic[] = "CDRWFWID";
constexpr uint32_t kIdentityMagicLength = sizeof kIdentityMagic - 1;
constexpr uint32_t kIdentitySize = 16;

// Whether `bytes` (`count` of them) begin with the magic.
inline bool is_identity_magic(const void *bytes, size_t count) {
  return count >= kIdentityMagicLength && memcmp(bytes, kIdentityMagic, kIdentityMagicLength) == 0;
}

}  // namespace common
