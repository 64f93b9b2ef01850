// The command tables and the dispatcher, against the simulated drive.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "build_config.h"
#include "commands/catalogue.h"
#include "transport/transport_fixture.h"

namespace {

using Bytes = std::array<uint8_t, 12>;
using transport_test::give_back;
using transport_test::take_over;

constexpr uint8_t S0 = CDRW_VENDOR_SIGNATURE_0, S1 = CDRW_VENDOR_SIGNATURE_1, S2 = CDRW_VENDOR_SIGNATURE_2;

// The fixed packets, against what the command set says their bytes mean.
TEST(Catalogue, FixedPacketsAreTheStandardCommands) {
  // START STOP UNIT: byte 4 holds LoEj (bit 1) and Start (bit 0); eject is
  // LoEj alone, load is LoEj with Start.
  EXPECT_EQ(memcmp(TRAYOUT, Bytes{0x1B, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}.data(), 12), 0);
  EXPECT_EQ(memcmp(TRAYIN, Bytes{0x1B, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0}.data(), 12), 0);
  // MODE SELECT(10) without PF or SP, the vendor page code 0x2B and its
  // signature; bank, length and sum are filled in per bank.
  EXPECT_EQ(memcmp(UPGRADE_PAGE, Bytes{0x55, 0x00, 0x2B, S0, S1, S2, 0, 0, 0, 0, 0, 0}.data(), 12), 0);
}

TEST(Catalogue, UpgradeRowTakesItsLengthFromTheBankSize) {
  support::TestPc pc;
  for (uint32_t size : {40960u, 16384u}) {
    memsize = size;
    ASSERT_EQ(SetDefaultPacket(0x55), 1);
    EXPECT_EQ(byte_count_save, size);
    EXPECT_EQ(com[7], (size >> 8) & 0xFF);
    EXPECT_EQ(com[8], size & 0xFF);
    EXPECT_EQ(com[6] | com[9] | com[10] | com[11], 0);
  }
}

struct DispatchCase {
  const char *name;
  uint8_t code, ds;
  bool sent;
  Bytes packet;
  uint16_t limit;
  uint16_t io;
  const char *com_name;
  uint8_t result;
};

TEST(Catalogue, DispatchSendsTheCataloguedPacket) {
  const Bytes preset{0xBB, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0, 0, 0};
  // The packets as the drive receives them: allocation and parameter list
  // lengths high byte first (INQUIRY byte 4; MODE SENSE(10) and MODE
  // SELECT(10) bytes 7-8), MODE SENSE's byte 2 the default values (PC = 2)
  // of the capabilities page 0x2A.
  const DispatchCase cases[] = {
      {"inquiry", 0x12, 1, true, {0x12, 0, 0, 0, 0x26, 0, 0, 0, 0, 0, 0, 0}, 38, 1, "INQUIRY", 1},
      {"mode sense", 0x5A, 1, true, {0x5A, 0, 0xAA, 0, 0, 0, 0, 0, 0x18, 0, 0, 0}, 24, 1, "MODE SENSE", 1},
      {"upgrade page", 0x55, 1, true, {0x55, 0, 0x2B, S0, S1, S2, 0, 0xA0, 0, 0, 0, 0}, 40960, 2, "MODE SELECT", 1},
      {"0x1B is always eject", 0x1B, 1, true, {0x1B, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}, 0, 0, "EJECT", 1},
      {"0x00 is test unit ready", 0x00, 1, true, {}, 0, 0, "TEST UNIT READY", 1},
      {"no default packet", 0x47, 1, false, {}, 0, 7, "previous", 0},
      {"no attribute row", 0x01, 1, true, {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 221, 0, "previous", 0},
      {"packet as the caller left it", 0xBB, 0, true, preset, 0, 0, "SET_CDROM_SPEED", 0},
  };
  for (const DispatchCase &c : cases) {
    support::TestPc pc("[[drive]]\nposition = 1\n");
    take_over(1);
    memsize = 40960;
    memset(receive_mem, 0, sizeof receive_mem);  // a bank that sums to 0000
    memcpy(com, preset.data(), 12);
    byte_count_save = 0;
    cur_io_type = c.code == 0x47 ? 7 : 0;
    strcpy(com_name, "previous");
    auto *drive = dynamic_cast<sim::AtapiDevice *>(pc.hw().device(1));
    ASSERT_NE(drive, nullptr);

    EXPECT_EQ(Dispatch(c.code, c.ds), c.result) << c.name;
    EXPECT_EQ(drive->packets(), c.sent ? 1u : 0u) << c.name;
    if (c.sent) {
      EXPECT_EQ(drive->last_packet(), c.packet) << c.name;
      EXPECT_EQ(drive->byte_count_limit(), c.limit) << c.name;
      EXPECT_EQ(pc.output(), "") << c.name;
    } else {
      EXPECT_EQ(pc.row(1), "Cann't find default setting") << c.name;
      EXPECT_EQ(memcmp(com, preset.data(), 12), 0) << c.name;
      EXPECT_EQ(byte_count_save, 0u) << c.name;
    }
    EXPECT_EQ(cur_io_type, c.io) << c.name;
    EXPECT_STREQ(com_name, c.com_name) << c.name;
    give_back(pc);
  }
}

TEST(Catalogue, AnEngineFailureIsTheDispatchResult) {
  support::TestPc pc("[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nerror = 0x54\n");
  take_over(1);
  EXPECT_EQ(Dispatch(0x12, 1), 0);
  EXPECT_EQ(errorcode, 0x54);
  EXPECT_EQ(pc.output(), "");  // the dispatcher prints nothing of its own
  give_back(pc);
}

}  // namespace
