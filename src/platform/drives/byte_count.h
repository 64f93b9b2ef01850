// How many bytes the next DRQ block of a PACKET data phase holds.
#pragma once
#include <cstdint>

namespace sim {

// The smaller of the host's byte-count limit, the drive's own largest block
// and what remains; a block that is not the last is even. A limit of 0xFFFF
// acts as 0xFFFE. A limit of 0 (the host may not give one) or a block that
// would shrink to 0 bytes yields 0: the drive refuses the command.
uint16_t drq_block_bytes(uint16_t limit, uint32_t block_bytes, uint32_t remaining);

}  // namespace sim
