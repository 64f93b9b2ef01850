// What a search for drives meets at each IDE position: the signature a
// DEVICE RESET leaves for each device kind, a floating bus where nothing is.
#include <gtest/gtest.h>

#include <string>

#include "platform/drives/atapi_host.h"

using namespace atapi_host;

namespace {

struct KindCase {
  const char *type;
  uint8_t byte_count_low, byte_count_high;
  uint8_t status_mask, status;  // after the reset settled
  uint8_t error;
};

const KindCase kKinds[] = {
    // type     low   high  mask  status error
    {"atapi", 0x14, 0xEB, 0x89, 0x00, 0x01},
    {"ata", 0x00, 0x00, 0x89, 0x01, 0x04},   // DEVICE RESET aborted
    {"mute", 0x80, 0x80, 0xFF, 0x80, 0x80},  // BSY: every register reads as status
};

std::string machine_with(const char *type, int position, int reset_ms) {
  return "[[drive]]\nposition = " + std::to_string(position) + "\ntype = \"" + type +
         "\"\nreset_ms = " + std::to_string(reset_ms) + "\n";
}

}  // namespace

TEST(IdeSignature, EachKindAtEachPositionAfterDeviceReset) {
  for (const KindCase &k : kKinds) {
    for (int position = 0; position < 4; ++position) {
      SCOPED_TRACE(std::string(k.type) + " at " + std::to_string(position));
      support::TestPc pc(machine_with(k.type, position, 0));
      const Position &p = kPositions[position];
      select(p);
      outportb(static_cast<uint16_t>(p.base + 7), 0x08);
      // The search reads the signature right after the command.
      EXPECT_EQ(inportb(static_cast<uint16_t>(p.base + 5)), k.byte_count_high);
      EXPECT_EQ(inportb(static_cast<uint16_t>(p.base + 4)), k.byte_count_low);
      EXPECT_EQ(inportb(static_cast<uint16_t>(p.base + 7)) & k.status_mask, k.status);
      EXPECT_EQ(inportb(static_cast<uint16_t>(p.base + 1)), k.error);
      // The other slot of the channel and the other channel float.
      const Position &other = kPositions[position ^ 1];
      select(other);
      EXPECT_EQ(inportb(static_cast<uint16_t>(other.base + 5)), 0xFF);
      EXPECT_EQ(inportb(static_cast<uint16_t>(other.base + 7)), 0xFF);
      const Position &far = kPositions[position ^ 2];
      select(far);
      EXPECT_EQ(inportb(static_cast<uint16_t>(far.base + 7)), 0xFF);
      EXPECT_EQ(inport(far.base), 0xFFFF);
    }
  }
}

TEST(IdeSignature, ResetTimeKeepsTheDriveBusyUntilTheSignature) {
  support::TestPc pc(machine_with("atapi", 3, 250));
  const Position &p = kPositions[3];
  // At power-on the reset is done.
  select(p);
  EXPECT_EQ(byte_count(p), 0xEB14);
  outportb(static_cast<uint16_t>(p.base + 7), 0x08);
  host::Nanos start = pc.clock().now();
  EXPECT_EQ(inportb(static_cast<uint16_t>(p.base + 5)), 0x80);  // BSY: reads as status
  EXPECT_EQ(alt_status(p) & kBsy, kBsy);
  advance(pc, 249 * host::kMilli);
  EXPECT_EQ(alt_status(p) & kBsy, kBsy);
  ASSERT_TRUE(wait_status(pc, p, kBsy, 0));
  EXPECT_GE(pc.clock().now() - start, 250 * host::kMilli);
  EXPECT_LT(pc.clock().now() - start, 260 * host::kMilli);
  EXPECT_EQ(byte_count(p), 0xEB14);
}

TEST(IdeSignature, SoftResetThroughDeviceControlResetsBothDevices) {
  support::TestPc pc("[[drive]]\nposition = 2\ntype = \"ata\"\n[[drive]]\nposition = 3\nreset_ms = 100\n");
  const Position &slave = kPositions[3];
  // Leave a byte count other than the signature behind.
  outportb(static_cast<uint16_t>(slave.base + 6), slave.select);
  outportb(static_cast<uint16_t>(slave.base + 4), 0x26);
  outportb(static_cast<uint16_t>(slave.base + 5), 0x00);
  EXPECT_EQ(byte_count(slave), 0x0026);
  outportb(slave.control(), 0x0E);  // SRST and nIEN
  EXPECT_EQ(alt_status(slave) & kBsy, kBsy);
  outportb(slave.control(), 0x0A);
  ASSERT_TRUE(wait_status(pc, slave, kBsy, 0));
  EXPECT_EQ(byte_count(slave), 0xEB14);
  select(kPositions[2]);
  EXPECT_EQ(byte_count(kPositions[2]), 0x0000);
}

TEST(IdeSignature, DefaultMachineHasADiskAndAnUpgradableDrive) {
  support::TestPc pc;
  EXPECT_STREQ(pc.hw().device(0)->kind(), "ata");
  ASSERT_NE(pc.hw().atapi(1), nullptr);
  EXPECT_EQ(pc.hw().device(2), nullptr);
  EXPECT_EQ(pc.hw().device(3), nullptr);
  Outcome o = command_in(pc, kPositions[1], inquiry(38), 38);
  ASSERT_EQ(o.data.size(), 38u);
  EXPECT_EQ(std::string(o.data.begin() + 8, o.data.begin() + 36), "ATAPI   CD-R/RW         1.00");
  EXPECT_EQ(o.data[0], 0x05);
  EXPECT_EQ(o.data[36], ' ');
}
