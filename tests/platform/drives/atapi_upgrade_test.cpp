// The vendor upgrade page, the firmware roles it leaves, the state file,
// and the laser adjustment that only service firmware runs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "build_config.h"
#include "platform/drives/atapi_host.h"
#include "support/test_folder.h"

using namespace atapi_host;

namespace {

// The tests here configure their drive with position = 1, and this index has to match that
// setting, since the commands go to the ports and the device select of this slot.
const Position &kDrive = kPositions[1];
// Turns the index k of a bank into the bank byte of the packet. The seventh bank goes out as 0xFF,
// not 6; the packet checks below expect a bank byte of 6 to be refused even after six banks.
constexpr uint8_t kBanks[7] = {0, 1, 2, 3, 4, 5, 0xFF};

// Builds the 12-byte packet for one bank. Bytes 7 and 8 hold the length, high byte first: 0xA0,
// 0x00 is 40960. The sum follows in bytes 9 and 10 in the same order, so 0x1234 becomes 0x12,
// 0x34. Without a third argument the signature is the one from the build configuration.
std::array<uint8_t, 12> upgrade_page(uint8_t bank, uint16_t sum,
                                     std::array<uint8_t, 3> signature = {
                                         CDRW_VENDOR_SIGNATURE_0, CDRW_VENDOR_SIGNATURE_1, CDRW_VENDOR_SIGNATURE_2}) {
  return {0x55,
          0,
          0x2B,
          signature[0],
          signature[1],
          signature[2],
          bank,
          0xA0,
          0x00,
          static_cast<uint8_t>(sum >> 8),
          static_cast<uint8_t>(sum),
          0};
}

// A 262144-byte image; `role` 0 leaves out the identity record.
std::vector<uint8_t> image(char role, const char *revision, uint8_t seed = 1) {
  // Six banks of 40960 bytes and a last one of 16384 make up the 262144.
  std::vector<uint8_t> img(262144);
  // i * 31 alone would repeat every 256 bytes and make all banks alike. The i >> 9 term shifts the
  // pattern by 80 from one bank to the next: with seed 1, bank 0 starts with 1 and bank 1 with 81.
  // A bank stored in the wrong place therefore shows when the flash is compared with the image.
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 9));
  if (role) {
    // The record lies in bank 0: the tag at 32 to 39, the role letter at 40, the revision at 41 to
    // 44. Exactly four characters are copied and no terminator, so the revision passed in must
    // have at least four.
    std::memcpy(&img[32], "CDRWFWID", 8);
    img[40] = static_cast<uint8_t>(role);
    std::memcpy(&img[41], revision, 4);
  }
  return img;
}

// The bank as the host sends it: 40960 bytes, the last bank padded.
std::vector<uint8_t> bank_data(const std::vector<uint8_t> &img, int k) {
  size_t at = static_cast<size_t>(k) * 40960;
  // Bank 6 starts at 245760, where only 16384 bytes of the image are left; copying a full bank
  // from there would read past its end.
  size_t n = k == 6 ? 16384 : 40960;
  // The filler is deliberately not zero. The last bank carries 24576 bytes of it, which would
  // raise a 16-bit sum by 0x4000, so a drive that counted the padding would fail the checksum.
  std::vector<uint8_t> d(40960, 0xEE);
  std::memcpy(d.data(), img.data() + at, n);
  return d;
}

// The checksum runs on from the start of the image through bank k; it does not start afresh with
// each bank. For k = 1 it covers the first 81920 bytes, for k = 6 the whole image without the
// padding. It wraps at 65536.
uint16_t sum_through(const std::vector<uint8_t> &img, int k) {
  size_t end = k == 6 ? 262144 : static_cast<size_t>(k + 1) * 40960;
  uint16_t s = 0;
  for (size_t i = 0; i < end; ++i) s = static_cast<uint16_t>(s + img[i]);
  return s;
}

// Sends one bank with its correct packet, sum and data. It keeps no track of the order: the caller
// has to start with bank 0 and go up by one, or the drive refuses the packet.
Outcome send_bank(support::TestPc &pc, const std::vector<uint8_t> &img, int k) {
  return command_out(pc, kDrive, upgrade_page(kBanks[k], sum_through(img, k)), 40960, bank_data(img, k));
}

// Sends all seven banks; returns the last outcome and the virtual time the
// last bank's status took after its data.
Outcome download(support::TestPc &pc, const std::vector<uint8_t> &img) {
  for (int k = 0; k < 6; ++k) {
    Outcome o = send_bank(pc, img, k);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. The
    // return below ends the download at the first bad bank and hands its outcome to the caller.
    EXPECT_EQ(o.status, 0x50) << "bank " << k;
    if (o.status != 0x50) return o;
  }
  return send_bank(pc, img, 6);
}

// Reads the revision from bytes 32 to 35 of the INQUIRY data, so a test sees what a host on the
// bus would see and not just the simulator's own record. At least 36 bytes must have come back.
std::string revision_of(support::TestPc &pc) {
  Outcome o = command_in(pc, kDrive, inquiry(38), 38);
  return std::string(o.data.begin() + 32, o.data.begin() + 36);
}

// In the tests, sub 0x01 starts an adjustment and 0x10 returns four status bytes; both need
// service firmware to be accepted.
constexpr std::array<uint8_t, 12> laser(uint8_t sub) { return {0x66, sub, 0, 0, 0x26, 0, 0, 0, 0, 0, 0, 0}; }

// A file that cannot be opened gives an empty string, so comparing with the expected text fails
// instead of the read itself.
std::string read_file(const std::filesystem::path &p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(AtapiUpgrade, NormalFirmwareDownloadFlashesAndShowsItsRevision) {
  support::TestPc pc("[[drive]]\nposition = 1\nflash_ms = 12000\n");
  sim::AtapiDrive &d = *pc.hw().atapi(1);
  auto img = image('N', "1.10");
  for (int k = 0; k < 6; ++k) ASSERT_EQ(send_bank(pc, img, k).status, 0x50);
  // Six banks are only collected. Nothing reaches the flash before the seventh, which is why the
  // count of flashes is still 0 here.
  EXPECT_EQ(d.firmware().banks_taken(), 6);
  EXPECT_EQ(d.firmware().flashes(), 0);
  ASSERT_EQ(send_bank(pc, img, 6).status, 0x50);
  EXPECT_EQ(d.firmware().role(), sim::FirmwareRole::normal);
  EXPECT_EQ(d.firmware().revision(), "1.10");
  EXPECT_EQ(d.firmware().flashes(), 1);
  ASSERT_EQ(d.firmware().flash().size(), 262144u);
  // Comparing the whole flash proves that each bank landed at its own offset and that the padding
  // of the last one was left out.
  EXPECT_EQ(d.firmware().flash(), img);
  EXPECT_EQ(revision_of(pc), "1.10");
  // Normal firmware takes no laser command.
  EXPECT_EQ(command_in(pc, kDrive, laser(0x01), 0).error, 0x50);
}

TEST(AtapiUpgrade, LastBankStatusComesAfterTheFlashTime) {
  support::TestPc pc("[[drive]]\nposition = 1\nflash_ms = 12000\n");
  auto img = image('S', "0.90");
  for (int k = 0; k < 6; ++k) ASSERT_EQ(send_bank(pc, img, k).status, 0x50);
  // The last bank is sent by hand, not through send_bank, so that the test can stop between the
  // last data word and the final status.
  send_packet(pc, kDrive, upgrade_page(0xFF, sum_through(img, 6)), 40960);
  ASSERT_TRUE(wait_status(pc, kDrive, kBsy | kDrq, kDrq));
  auto data = bank_data(img, 6);
  // The data port is 16 bits wide and takes the lower address in the low byte: the bytes 0x12,
  // 0x34 go out as 0x3412. 20480 words make the 40960 bytes.
  for (int w = 0; w < 20480; ++w) outport(kDrive.base, static_cast<uint16_t>(data[2 * w] | data[2 * w + 1] << 8));
  host::Nanos sent = pc.clock().now();
  // Stops 10 ms short of the configured 12 seconds, when the drive must still be busy and its role
  // unchanged.
  advance(pc, 11'990 * host::kMilli);
  EXPECT_EQ(alt_status(kDrive) & kBsy, kBsy);
  EXPECT_EQ(pc.hw().atapi(1)->firmware().role(), sim::FirmwareRole::normal);  // not yet
  ASSERT_TRUE(wait_status(pc, kDrive, kBsy, 0, 60 * host::kSecond));
  host::Nanos took = pc.clock().now() - sent;
  // Bounded on both sides: a status that came early would fail the first check, one more than 10
  // ms late the second.
  EXPECT_GE(took, 12 * host::kSecond);
  EXPECT_LT(took, 12 * host::kSecond + 10 * host::kMilli);
  EXPECT_EQ(inportb(static_cast<uint16_t>(kDrive.base + 7)), 0x50);
  EXPECT_EQ(pc.hw().atapi(1)->firmware().role(), sim::FirmwareRole::service);
  EXPECT_EQ(revision_of(pc), "0.90");
}

TEST(AtapiUpgrade, ServiceFirmwareUnlessTheRecordSaysNormal) {
  struct Case {
    char role;
    sim::FirmwareRole expected;
    const char *revision;
  };
  // Only the letter N gives normal firmware. An unknown letter still has its revision taken over,
  // while an image without the record leaves the drive at its default 1.00 but in the service
  // role.
  const Case cases[] = {
      {'S', sim::FirmwareRole::service, "0.90"},
      {'N', sim::FirmwareRole::normal, "2.00"},
      {'X', sim::FirmwareRole::service, "2.00"},
      {0, sim::FirmwareRole::service, "1.00"},  // no record: the revision stays
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.role);
    // A new PC for each case, so that the role and revision left by one image cannot carry over to
    // the next.
    support::TestPc pc("[[drive]]\nposition = 1\nflash_ms = 0\n");
    auto img = image(c.role, c.revision);
    ASSERT_EQ(download(pc, img).status, 0x50);
    EXPECT_EQ(pc.hw().atapi(1)->firmware().role(), c.expected);
    EXPECT_EQ(revision_of(pc), c.revision);
  }
}

TEST(AtapiUpgrade, PacketChecksRefuseRightAfterThePacket) {
  struct Case {
    const char *what;
    std::array<uint8_t, 12> packet;
    int banks_before;
  };
  std::array<uint8_t, 12> wrong_length = upgrade_page(0, 0);
  // Turns the length into 0x4000, which is 16384: the true size of the last bank's contents, but
  // not a length the packet may state.
  wrong_length[7] = 0x40;
  // The sums are 0 and mostly wrong, which does not matter: the refusal comes before any data, so
  // no sum gets compared. In the last case banks 0 and 1 are in and bank 3 is offered where 2 is
  // due.
  const Case cases[] = {
      {"signature", upgrade_page(0, 0, {0x12, 0x34, 0x56}), 0},
      {"length", wrong_length, 0},
      {"bank 1 first", upgrade_page(1, 0), 0},
      {"last bank early", upgrade_page(0xFF, 0), 3},
      {"bank 6", upgrade_page(6, 0), 6},
      {"bank skipped", upgrade_page(3, 0), 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    support::TestPc pc("[[drive]]\nposition = 1\nflash_ms = 0\n");
    auto img = image('N', "1.10");
    for (int k = 0; k < c.banks_before; ++k) ASSERT_EQ(send_bank(pc, img, k).status, 0x50);
    Outcome o = command_out(pc, kDrive, c.packet, 40960, std::vector<uint8_t>(40960));
    // No block was asked for, so the drive refused on the packet alone.
    EXPECT_TRUE(o.blocks.empty());
    EXPECT_EQ(o.status & kCheck, kCheck);
    // The upper four bits of the ATAPI error register hold the sense key; 5 is ILLEGAL REQUEST.
    EXPECT_EQ(o.error >> 4, 5);
    EXPECT_EQ(pc.hw().atapi(1)->firmware().flashes(), 0);
  }
}

TEST(AtapiUpgrade, ConfiguredSignatureReplacesTheBuildsOne) {
  support::TestPc pc("[[drive]]\nposition = 1\nupgrade_signature = [0x12, 0x34, 0x56]\n");
  auto img = image('N', "1.10");
  // The default signature of upgrade_page is now the wrong one. This holds only as long as the
  // build's signature differs from the three bytes configured above.
  EXPECT_EQ(send_bank(pc, img, 0).error >> 4, 5);
  Outcome o =
      command_out(pc, kDrive, upgrade_page(0, sum_through(img, 0), {0x12, 0x34, 0x56}), 40960, bank_data(img, 0));
  EXPECT_EQ(o.status, 0x50);
}

TEST(AtapiUpgrade, ChecksumMismatchFailsTheBankAndDropsTheDownload) {
  support::TestPc pc("[[drive]]\nposition = 1\nflash_ms = 0\n");
  auto img = image('N', "1.10");
  ASSERT_EQ(send_bank(pc, img, 0).status, 0x50);
  // One too high is enough to fail. The cast keeps the sum in 16 bits should the addition pass
  // 0xFFFF.
  Outcome bad = command_out(pc, kDrive, upgrade_page(1, static_cast<uint16_t>(sum_through(img, 1) + 1)), 40960,
                            bank_data(img, 1));
  EXPECT_EQ(bad.blocks, std::vector<uint16_t>{40960});  // after its data
  // Sense key 2 with the abort bit, unlike the key 5 of a packet refused at once.
  EXPECT_EQ(bad.error, 0x24);
  // The good bank 0 is forgotten too, so the host has to begin again from bank 0.
  EXPECT_EQ(pc.hw().atapi(1)->firmware().banks_taken(), 0);
  EXPECT_EQ(send_bank(pc, img, 1).error >> 4, 5);  // out of order now
  // The last bank sums only its first 16384 bytes: the padding is not counted.
  ASSERT_EQ(download(pc, img).status, 0x50);
}

TEST(AtapiUpgrade, AnUnfinishedDownloadChangesNothing) {
  // 1.02 differs from both the default 1.00 and the image's 1.10, so the check at the end can tell
  // which of them the drive shows.
  support::TestPc pc("[[drive]]\nposition = 1\nflash_ms = 0\nrevision = \"1.02\"\n");
  auto img = image('N', "1.10");
  for (int k = 0; k < 6; ++k) ASSERT_EQ(send_bank(pc, img, k).status, 0x50);
  // Starting over from bank 0 is allowed and forgets the banks taken.
  ASSERT_EQ(send_bank(pc, img, 0).status, 0x50);
  // Bank 0 alone counts, not seven banks; a total that ran on could have passed for a complete
  // image.
  EXPECT_EQ(pc.hw().atapi(1)->firmware().banks_taken(), 1);
  EXPECT_EQ(pc.hw().atapi(1)->firmware().flashes(), 0);
  EXPECT_EQ(revision_of(pc), "1.02");
  EXPECT_EQ(pc.hw().atapi(1)->firmware().role(), sim::FirmwareRole::normal);
}

TEST(AtapiUpgrade, FlashFailureFaultEndsTheLastBankAfterTheFlashTime) {
  // bank = 255 aims the fault at the packet with bank byte 0xFF, so the six banks before it pass.
  support::TestPc pc(
      "[[drive]]\nposition = 1\nflash_ms = 3000\n"
      "[[drive.fault]]\ncommand = \"upgrade_page\"\nbank = 255\nerror = 0x31\n");
  auto img = image('N', "1.10");
  for (int k = 0; k < 6; ++k) ASSERT_EQ(send_bank(pc, img, k).status, 0x50);
  send_packet(pc, kDrive, upgrade_page(0xFF, sum_through(img, 6)), 40960);
  // Taken after the packet and before the data, so the time measured below spans the data and the
  // flash.
  host::Nanos sent = pc.clock().now();
  Outcome o = write_phases(pc, kDrive, bank_data(img, 6));
  EXPECT_GE(pc.clock().now() - sent, 3 * host::kSecond);
  EXPECT_EQ(o.error, 0x31);
  // The failed flash is not counted, and the drive goes on showing its old revision.
  EXPECT_EQ(pc.hw().atapi(1)->firmware().flashes(), 0);
  EXPECT_EQ(revision_of(pc), "1.00");
}

TEST(AtapiUpgrade, StateFileKeepsTheFirmwareAcrossRuns) {
  support::TestFolder folder("simhw");
  std::filesystem::path state = folder.path() / "drive1.state";
  // A bystander in the same folder, there to show that writing the state leaves other files alone.
  std::filesystem::path other = folder.path() / "other.txt";
  { std::ofstream(other) << "untouched\n"; }
  std::string machine = "[[drive]]\nposition = 1\nflash_ms = 0\nstate = \"" + state.string() + "\"\n";
  {
    // Each block is one run: the PC is gone at its closing brace, so the next run can learn the
    // firmware only from the state file.
    support::TestPc pc(machine);
    EXPECT_FALSE(std::filesystem::exists(state));  // nothing written at start
    ASSERT_EQ(download(pc, image('S', "0.90")).status, 0x50);
    // Read while the PC still exists, so the file is written when the flash is done and not only
    // at the end of the run.
    EXPECT_EQ(read_file(state),
              "# The firmware of a simulated drive, kept across runs.\n"
              "role = \"service\"\nrevision = \"0.90\"\n");
  }
  {
    support::TestPc pc(machine);
    EXPECT_EQ(pc.hw().atapi(1)->firmware().role(), sim::FirmwareRole::service);
    EXPECT_EQ(revision_of(pc), "0.90");
    // The restored role has to work as well as show: normal firmware would refuse this command.
    EXPECT_EQ(command_in(pc, kDrive, laser(0x01), 0).status, 0x50);
    ASSERT_EQ(download(pc, image('N', "1.10")).status, 0x50);
  }
  {
    support::TestPc pc(machine);
    EXPECT_EQ(pc.hw().atapi(1)->firmware().role(), sim::FirmwareRole::normal);
    EXPECT_EQ(revision_of(pc), "1.10");
  }
  EXPECT_EQ(read_file(other), "untouched\n");
}

// Once the last bank is in, the drive writes its flash to the end, even when
// the host stops waiting for the status and the PC's run ends first.
TEST(AtapiUpgrade, AFlashUnderWayWhenTheRunEndsIsWrittenToItsEnd) {
  support::TestFolder folder("simhw");
  std::filesystem::path state = folder.path() / "drive1.state";
  const std::string machine = "[[drive]]\nposition = 1\nflash_ms = 30000\nstate = \"" + state.string() + "\"\n";
  auto img = image('S', "0.90");
  {
    support::TestPc pc(machine);
    for (int k = 0; k < 6; ++k) ASSERT_EQ(send_bank(pc, img, k).status, 0x50);
    send_packet(pc, kDrive, upgrade_page(0xFF, sum_through(img, 6)), 40960);
    ASSERT_TRUE(wait_status(pc, kDrive, kBsy | kDrq, kDrq));
    std::vector<uint8_t> data = bank_data(img, 6);
    for (size_t at = 0; at < data.size(); at += 2)
      outport(kDrive.base, static_cast<uint16_t>(data[at] | data[at + 1] << 8));
    // 5 of the 30 seconds. The flash must still be under way when the block ends, or the test
    // would prove nothing about an interrupted run.
    advance(pc, 5 * host::kSecond);
    EXPECT_NE(alt_status(kDrive) & kBsy, 0);  // still writing
    EXPECT_FALSE(std::filesystem::exists(state));
  }
  // The file did not exist inside the block, so it was written as the PC was torn down, with the
  // complete new role and revision.
  EXPECT_EQ(read_file(state), sim::Firmware::state_text(sim::FirmwareRole::service, "0.90"));
  support::TestPc pc(machine);
  EXPECT_EQ(revision_of(pc), "0.90");
}

TEST(AtapiLaser, StatusFollowsTheEntriesOneAdjustmentEach) {
  // Each start takes the next entry of this list.
  support::TestPc pc(
      "[[drive]]\nposition = 1\nflash_ms = 0\nlaser = [\n"
      "  { seconds = 2, result = \"fail\", status = [0x85, 0x02, 0x00, 0x00] },\n"
      "  { seconds = 1.5, result = \"never\", running = [0x02, 0x00, 0x00, 0x00] },\n"
      "  { seconds = 3, result = \"ok\" },\n]\n");
  // Service firmware has to be loaded first, since normal firmware refuses the laser commands.
  ASSERT_EQ(download(pc, image('S', "0.90")).status, 0x50);
  auto status = [&] {
    Outcome o = command_in(pc, kDrive, laser(0x10), 4);
    EXPECT_EQ(o.status, 0x50);
    return o.data;
  };
  using Bytes = std::vector<uint8_t>;
  EXPECT_EQ(status(), (Bytes{0, 0, 0, 0}));  // nothing started
  ASSERT_EQ(command_in(pc, kDrive, laser(0x01), 0).status, 0x50);
  EXPECT_EQ(status(), (Bytes{0x01, 0, 0, 0}));
  advance(pc, 2 * host::kSecond);
  // Exactly at 2 seconds the running bytes give way to the status configured for the failure.
  EXPECT_EQ(status(), (Bytes{0x85, 0x02, 0, 0}));
  ASSERT_EQ(command_in(pc, kDrive, laser(0xFF), 0).status, 0x50);
  ASSERT_EQ(command_in(pc, kDrive, laser(0x01), 0).status, 0x50);
  // Far beyond the entry's 1.5 seconds: with the result "never" the time has no effect and the
  // running bytes stay.
  advance(pc, 10 * host::kSecond);
  EXPECT_EQ(status(), (Bytes{0x02, 0, 0, 0}));  // never ends
  // Starting again while the endless adjustment still runs is accepted and moves on to the third
  // entry.
  ASSERT_EQ(command_in(pc, kDrive, laser(0x01), 0).status, 0x50);
  // 2.9 seconds and then 0.1 bracket the end of the 3-second entry. A success reads 05 02 00 00
  // though the entry names no status.
  advance(pc, 2900 * host::kMilli);
  EXPECT_EQ(status(), (Bytes{0x01, 0, 0, 0}));
  advance(pc, 100 * host::kMilli);
  EXPECT_EQ(status(), (Bytes{0x05, 0x02, 0, 0}));
  // The last entry repeats.
  ASSERT_EQ(command_in(pc, kDrive, laser(0x01), 0).status, 0x50);
  advance(pc, 3 * host::kSecond);
  EXPECT_EQ(status(), (Bytes{0x05, 0x02, 0, 0}));
  EXPECT_EQ(pc.hw().atapi(1)->laser().adjustments(), 4);
  // An unknown sub code is refused with sense key 5 even by service firmware.
  EXPECT_EQ(command_in(pc, kDrive, laser(0x42), 0).error >> 4, 5);
}

// UNIT ATTENTION after a restart, as SPC has it: INQUIRY and REQUEST SENSE
// pass; the first other command gets CHECK with sense key 6, is not carried
// out, and REQUEST SENSE then shows the condition; reported, it is gone.
TEST(AtapiUnitAttention, TheFirstOtherCommandAfterEachRestartIsRefusedOnce) {
  struct Sense {
    uint8_t asc, ascq;
  };
  struct Case {
    const char *what;
    const char *setting;
    const char *restart;  // "power-on", "reset", "srst", "flash"
    std::vector<Sense> reported;
  };
  // The last column lists the conditions in the order they must appear. In SPC, 29/00 stands for a
  // power-on or reset and 3F/01 for changed microcode; with the "twice" setting new firmware gives
  // first the one, then the other.
  const Case cases[] = {
      {"never", "none", "flash", {}},
      {"power-on", "after_restart", "power-on", {{0x29, 0x00}}},
      {"device reset", "after_restart", "reset", {{0x29, 0x00}}},
      {"soft reset", "after_restart", "srst", {{0x29, 0x00}}},
      {"new firmware", "after_restart", "flash", {{0x3F, 0x01}}},
      {"twice at power-on", "twice_after_restart", "power-on", {{0x29, 0x00}, {0x29, 0x00}}},
      {"twice after new firmware", "twice_after_restart", "flash", {{0x29, 0x00}, {0x3F, 0x01}}},
  };
  // START STOP UNIT with the load/eject bit set and the start bit clear, which opens the tray. Its
  // effect can be counted, so a command carried out despite the refusal would be noticed.
  constexpr std::array<uint8_t, 12> kTrayOut = {0x1B, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0};
  constexpr std::array<uint8_t, 12> kRequestSense = {0x03, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0};
  constexpr std::array<uint8_t, 12> kTestUnitReady = {};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    support::TestPc pc(std::string("[[drive]]\nposition = 1\nflash_ms = 0\ntray_ms = 0\nunit_attention = \"") +
                       c.setting + "\"\n");
    sim::AtapiDrive &d = *pc.hw().atapi(1);
    // A std::string, because == on two char pointers would compare addresses and not text.
    const std::string restart = c.restart;
    // For "power-on" creating the PC was the restart, and clearing its conditions would remove
    // what is being tested. The other cases have to clear them, or the first bank of a download
    // would be refused. Three tries are enough for two conditions and the command that passes.
    if (restart != "power-on") {
      // The power-on's conditions are reported first, then the restart.
      for (int i = 0; i < 3 && command_in(pc, kDrive, kTestUnitReady, 0).error != 0; ++i) {
      }
      if (restart == "reset") {
        outportb(static_cast<uint16_t>(kDrive.base + 7), 0x08);
      } else if (restart == "srst") {
        // Bit 2 of the device control register is the soft reset: it is set and then released.
        outportb(kDrive.control(), 0x04);
        outportb(kDrive.control(), 0x00);
      } else {
        ASSERT_EQ(download(pc, image('N', "1.10")).status, 0x50);
      }
      ASSERT_TRUE(wait_status(pc, kDrive, kBsy, 0));
    }
    EXPECT_EQ(revision_of(pc), restart == "flash" ? "1.10" : "1.00");
    // Before any command was refused, REQUEST SENSE shows no sense, and asking does not use up the
    // waiting condition: the loop below still meets it.
    EXPECT_EQ(command_in(pc, kDrive, kRequestSense, 18).data[2], 0x00);
    for (const Sense &s : c.reported) {
      Outcome refused = command_in(pc, kDrive, kTrayOut, 0);
      EXPECT_EQ(refused.status, 0x51);
      // The sense key 6, UNIT ATTENTION, in the upper four bits.
      EXPECT_EQ(refused.error, 0x60);
      Outcome sense = command_in(pc, kDrive, kRequestSense, 18);
      ASSERT_EQ(sense.data.size(), 18u);
      EXPECT_EQ(sense.data[2], 0x06);
      EXPECT_EQ(sense.data[12], s.asc);
      EXPECT_EQ(sense.data[13], s.ascq);
    }
    EXPECT_EQ(d.tray().moves(), 0) << "a refused command was carried out";
    // With every listed condition reported, the same packet passes. For "never" the list is empty
    // and this is the first tray command.
    Outcome carried = command_in(pc, kDrive, kTrayOut, 0);
    EXPECT_EQ(carried.status, 0x50);
    EXPECT_EQ(d.tray().moves(), 1);
  }
}
