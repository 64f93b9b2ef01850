#include <gtest/gtest.h>

#include "platform/drives/byte_count.h"

namespace {

struct Case {
  uint16_t limit;
  uint32_t block_bytes;
  uint32_t remaining;
  uint16_t block;
};

const Case kCases[] = {
    // limit   drive's  remaining  block
    {40960, 40960, 40960, 40960},  // a whole bank in one block
    {40960, 16384, 40960, 16384},  // the drive's block is smaller
    {40960, 16384, 8192, 8192},    // the last block is what remains
    {38, 40960, 38, 38},
    {20, 40960, 38, 20},             // the host's limit is smaller
    {21, 40960, 38, 20},             // not the last: even
    {21, 40960, 21, 21},             // the last may be odd
    {40960, 4097, 10000, 4096},      // an odd drive block, not the last
    {0xFFFF, 65535, 70000, 0xFFFE},  // 0xFFFF acts as 0xFFFE
    {0xFFFF, 65535, 0xFFFF, 0xFFFE},
    {0xFFFE, 65535, 0xFFFE, 0xFFFE},
    {0, 40960, 38, 0},  // no limit: the drive refuses
    {1, 40960, 38, 0},  // a block would be empty
    {1, 40960, 1, 1},
    {4, 40960, 0, 0},  // nothing left
};

}  // namespace

TEST(AtapiByteCount, BlockSizeTable) {
  for (const Case &c : kCases) {
    EXPECT_EQ(sim::drq_block_bytes(c.limit, c.block_bytes, c.remaining), c.block)
        << "limit " << c.limit << " block " << c.block_bytes << " remaining " << c.remaining;
  }
}
