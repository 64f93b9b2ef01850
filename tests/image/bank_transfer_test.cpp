// The running checksum, and banks on the wire to the simulated drive.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "build_config.h"
#include "commands/catalogue.h"
#include "image/image.h"
#include "image_format.h"
#include "platform/drives/atapi_drive.h"
#include "platform/sim/hardware.h"
#include "support/support.h"
#include "transport/interrupt_capture.h"
#include "transport/packet_engine.h"
#include "transport/registers.h"

namespace {

// A run of bytes, the sum carried in from before it, and the sum expected after it, taken modulo
// 65536.
struct SumCase {
  std::vector<uint8_t> bytes;
  uint16_t start;
  uint16_t expected;
};
// GoogleTest prints a failing parameter through this; without it the struct would show as raw
// memory.
void PrintTo(const SumCase &c, std::ostream *os) { *os << c.bytes.size() << " bytes from " << c.start; }

class CalChecksum : public ::testing::TestWithParam<SumCase> {};

TEST_P(CalChecksum, AddsEveryByteKeeping16Bits) {
  const SumCase &c = GetParam();
  // The length is narrowed to 16 bits, so a case may hold at most 65535 bytes; the longest here
  // has 40960.
  EXPECT_EQ(cal_checksum(c.bytes.data(), static_cast<uint16_t>(c.bytes.size()), c.start), c.expected);
}

// Signed bytes would turn the last case into -128 - 1 = -129, or 0xFF7F, instead of 128 + 255 =
// 0x017F.
INSTANTIATE_TEST_SUITE_P(Cases, CalChecksum,
                         ::testing::Values(SumCase{std::vector<uint8_t>(16384, 0xFF), 0, 0xC000},  // 0x3FC000
                                           SumCase{std::vector<uint8_t>(40960, 0xFF), 0, 0x6000},  // 0x9F6000
                                           SumCase{{}, 0x1234, 0x1234},
                                           SumCase{{0x01, 0x02}, 0xFFFE, 0x0001},  // wraps silently
                                           SumCase{{0x80, 0xFF}, 0, 0x017F}));     // bytes count unsigned

// The upgrade page of every bank, as the drive received it.

std::vector<std::vector<int>> upgrade_packets(const std::string &trace) {
  // Picks the packet lines of drive 1 out of the trace, turns their twelve hex pairs into numbers
  // and keeps the packets that start with 0x55, in the order they were sent.
  std::vector<std::vector<int>> packets;
  const std::regex line(R"(dev1 packet ((?:[0-9A-F]{2} ?){12}))");
  for (auto it = std::sregex_iterator(trace.begin(), trace.end(), line); it != std::sregex_iterator(); ++it) {
    std::vector<int> bytes;
    std::string hex = (*it)[1];
    // Pair k starts at character 3k, as a pair and its space take three; the bound keeps substr
    // inside the text.
    for (size_t i = 0; i + 1 < hex.size(); i += 3) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (bytes[0] == 0x55) packets.push_back(bytes);
  }
  return packets;
}

int count(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The drive at primary slave, selected as the upgrade procedure selects it.
void select_primary_slave() {
  // The port is set before trap_irq, and the original mask is saved before both. 0xB0 has the ATA
  // device bit, 0x10, set, which addresses the slave: dev1 in the trace, atapi(1) below.
  save_org_mask();
  set_all_port_value(0x1F0);
  drive_sel = 0xB0;
  trap_irq();
  memsize = BANK_SIZE;
}

TEST(TransferFirmware, SendsSevenBanksThatTheDriveFlashes) {
  support::TestPc pc;
  select_primary_slave();
  imagetool::Bytes image = imagetool::filler(3, IMAGE_SIZE);
  // The identity goes in before the seal, because the trailer's checksum counts its bytes too.
  imagetool::write_identity(image, 'N', "4.56");
  ASSERT_TRUE(imagetool::seal_image(image, "1.00 "));

  uint16_t checksum = 0;
  std::vector<uint16_t> sums;
  for (int part = 0; part < 7; ++part) {
    // Six banks of 40960 bytes take 245760 of the image's 262144, which leaves 16384 for the
    // seventh.
    const uint32_t readsize = part == 6 ? LAST_BANK_SIZE : BANK_SIZE;
    // The last pass overwrites just the first 16384 bytes of the buffer, and the sum counts just
    // those, although the trace must show 40960 bytes sent.
    std::memcpy(receive_mem, image.data() + BANK_SIZE * part, readsize);
    // One bank's result is the next one's start, so the seventh sum covers the whole image.
    checksum = cal_checksum(receive_mem, static_cast<uint16_t>(readsize), checksum);
    sums.push_back(checksum);
    ASSERT_EQ(transfer_firmware(part == 6 ? 0xFF : static_cast<uint8_t>(part), checksum), 1) << "bank " << part;
    EXPECT_EQ(cur_io_type, 2);
  }
  EXPECT_EQ(checksum, imagetool::byte_sum(image.data(), image.size()));

  const std::string trace = pc.trace();
  const auto packets = upgrade_packets(trace);
  ASSERT_EQ(packets.size(), 7u) << trace;
  const int banks[] = {0, 1, 2, 3, 4, 5, 0xFF};
  for (int k = 0; k < 7; ++k) {
    // A0 00 is 0xA000 = 40960, high byte first. The running sum after bank k follows in the same
    // order: 0x1234 would travel as 12 34.
    const std::vector<int> expected{0x55,
                                    0x00,
                                    0x2B,
                                    CDRW_VENDOR_SIGNATURE_0,
                                    CDRW_VENDOR_SIGNATURE_1,
                                    CDRW_VENDOR_SIGNATURE_2,
                                    banks[k],
                                    0xA0,
                                    0x00,
                                    sums[k] >> 8,
                                    sums[k] & 0xFF,
                                    0x00};
    EXPECT_EQ(packets[k], expected) << "bank " << k;
  }
  // 40960 announced as the byte-count limit and sent, the last bank too.
  EXPECT_EQ(count(trace, "dev1 packet command, limit 40960"), 7) << trace;
  EXPECT_EQ(count(trace, "dev1 data phase done, 40960 bytes"), 7) << trace;

  const sim::Firmware &firmware = pc.hw().atapi(1)->firmware();
  EXPECT_EQ(firmware.flashes(), 1);
  EXPECT_EQ(firmware.flash(), image);
  EXPECT_EQ(firmware.revision(), "4.56");
}

TEST(TransferFirmware, ReportsADriveErrorWithItsErrorRegister) {
  support::TestPc pc(R"(
[[drive]]
position = 1
product = "CD-R/RW"
[[drive.fault]]
command = "upgrade_page"
bank = 1
nth = 1
error = 0x31
)");
  select_primary_slave();
  std::memset(receive_mem, 0x11, sizeof receive_mem);
  // 40960 bytes of 0x11 add up to 0xAA000, kept as 0xA000; the second bank brings the sum to
  // 0x4000.
  uint16_t checksum = cal_checksum(receive_mem, BANK_SIZE, 0);
  ASSERT_EQ(transfer_firmware(0, checksum), 1);
  checksum = cal_checksum(receive_mem, BANK_SIZE, checksum);
  // Cleared after the good transfer, so that the 0x31 below must come from the refused one.
  errorcode = 0;
  EXPECT_EQ(transfer_firmware(1, checksum), 0);
  EXPECT_EQ(errorcode, 0x31);
}

}  // namespace
