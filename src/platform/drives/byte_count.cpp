/*
 * Caps the next block: a limit of 4097 with larger drive blocks and 8000 bytes left gives 4096.
 */
#include "platform/drives/byte_count.h"

namespace sim {

uint16_t drq_block_bytes(uint16_t limit, uint32_t block_bytes, uint32_t remaining) {
  if (remaining == 0) return 0;
  uint32_t cap = limit == 0xFFFF ? 0xFFFE : limit;
  if (block_bytes < cap) cap = block_bytes;
  if (remaining <= cap) return static_cast<uint16_t>(remaining);
  return static_cast<uint16_t>(cap & ~1u);
}

}  // namespace sim
