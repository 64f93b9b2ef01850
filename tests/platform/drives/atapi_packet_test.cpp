// The PACKET protocol as a host meets it: command packet, DRQ blocks sized
// by the byte count, interrupt reasons, the status phase, INTRQ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_config.h"
#include "platform/drives/atapi_host.h"

using namespace atapi_host;

namespace {

const Position &kDrive = kPositions[1];

// Keys are added to the [[drive]] table as they stand, each ending in its own newline; an empty
// string leaves the drive at its defaults.
std::string drive(const std::string &keys) { return "[[drive]]\nposition = 1\n" + keys; }

// Bytes 7 and 8 give the length high byte first, 0xA000 = 40960, one whole bank, and bytes 9 and
// 10 carry the 16-bit sum in the same order.
std::array<uint8_t, 12> upgrade_page(uint8_t bank, uint16_t sum) {
  return {0x55, 0,    0x2B, CDRW_VENDOR_SIGNATURE_0,        CDRW_VENDOR_SIGNATURE_1,   CDRW_VENDOR_SIGNATURE_2,
          bank, 0xA0, 0x00, static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum), 0};
}

constexpr std::array<uint8_t, 12> kRequestSense = {0x03, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

TEST(AtapiPacket, DataInComesInBlocksOfTheSmallerOfLimitAndDriveBlock) {
  struct Case {
    const char *keys;
    uint16_t limit;
    std::vector<uint16_t> blocks;
  };
  // Each block is the smallest of limit, drive block and what remains: with 16-byte blocks 38
  // splits into 16 + 16 + 6, and with a limit of 10 into 10 + 10 + 10 + 8.
  const Case cases[] = {
      {"", 38, {38}},
      {"block_bytes = 16\n", 38, {16, 16, 6}},  // the drive's blocks are smaller than the answer
      {"", 20, {20, 18}},                       // the host's limit is smaller than the answer
      {"block_bytes = 16\n", 10, {10, 10, 10, 8}},
      {"inquiry_bytes = 37\n", 38, {37}},  // an odd last block
      {"", 0xFFFF, {38}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " limit " + std::to_string(c.limit));
    support::TestPc pc(drive(c.keys));
    Outcome o = command_in(pc, kDrive, inquiry(38), c.limit);
    EXPECT_EQ(o.blocks, c.blocks);
    EXPECT_EQ(o.status, 0x50);
    EXPECT_EQ(o.reason, 3);
    // Stops the test before the iterators below could run past a short answer. Bytes 8 to 35 are
    // vendor (8), product (16) and revision (4).
    ASSERT_GE(o.data.size(), 36u);
    EXPECT_EQ(std::string(o.data.begin() + 8, o.data.begin() + 36), "ATAPI   CD-R/RW         1.00");
  }
}

TEST(AtapiPacket, AnswerLengthIsTheSmallerOfAllocationAndInquiryBytes) {
  support::TestPc pc(drive("inquiry_bytes = 36\nrevision = \"2.5\"\ninquiry_extra = \"xy\"\n"));
  EXPECT_EQ(command_in(pc, kDrive, inquiry(38), 38).data.size(), 36u);
  Outcome o = command_in(pc, kDrive, inquiry(5), 38);
  EXPECT_EQ(o.data.size(), 5u);
  // The field counts the bytes after itself, 36 - 5 = 31, and describes the full answer even
  // though the allocation cut it to 5 bytes.
  EXPECT_EQ(o.data[4], 31);  // additional length of a 36-byte answer
  // An allocation of 0 is no error: the command goes straight to its status phase without a DRQ
  // block.
  EXPECT_EQ(command_in(pc, kDrive, inquiry(0), 38).blocks.size(), 0u);
}

TEST(AtapiPacket, ZeroLimitIsRefusedRightAfterThePacket) {
  support::TestPc pc;
  Outcome o = command_in(pc, kDrive, inquiry(38), 0);
  EXPECT_TRUE(o.blocks.empty());
  EXPECT_EQ(o.status, 0x51);
  EXPECT_EQ(o.reason, 3);
  // Sense key 5 in the high four bits; the REQUEST SENSE below reads the same key in byte 2, with
  // additional code 0x24 in byte 12.
  EXPECT_EQ(o.error, 0x50);
  Outcome sense = command_in(pc, kDrive, kRequestSense, 18);
  ASSERT_EQ(sense.data.size(), 18u);
  EXPECT_EQ(sense.data[2], 0x05);
  EXPECT_EQ(sense.data[12], 0x24);
}

TEST(AtapiPacket, UnknownCommandChecksWithIllegalRequestAndSenseFollows) {
  support::TestPc pc;
  Outcome o = command_in(pc, kDrive, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
  EXPECT_TRUE(o.blocks.empty());
  EXPECT_EQ(o.status & 0x89, 0x01);
  EXPECT_EQ(o.error, 0x50);
  Outcome sense = command_in(pc, kDrive, kRequestSense, 18);
  EXPECT_EQ(sense.status, 0x50);
  ASSERT_EQ(sense.data.size(), 18u);
  EXPECT_EQ(sense.data[0], 0x70);
  EXPECT_EQ(sense.data[2], 0x05);
  // Additional code 0x20 marks an unknown command, where the zero limit above gives 0x24 under the
  // same sense key.
  EXPECT_EQ(sense.data[12], 0x20);
  // The sense belongs to the command before: now there is none.
  EXPECT_EQ(command_in(pc, kDrive, kRequestSense, 18).data[2], 0x00);
}

TEST(AtapiPacket, DataOutInBlocksSmallerThanTheLimit) {
  support::TestPc pc(drive("block_bytes = 8192\n"));
  std::vector<uint8_t> bank(40960);
  uint16_t sum = 0;
  for (size_t i = 0; i < bank.size(); ++i) {
    bank[i] = static_cast<uint8_t>(i * 7 + 3);
    // The sum wraps at 16 bits because the packet has two bytes for it.
    sum = static_cast<uint16_t>(sum + bank[i]);
  }
  Outcome o = command_out(pc, kDrive, upgrade_page(0, sum), 40960, bank);
  // 40960 / 8192 = 5 blocks: the host offers the whole bank in one block, but the drive's size is
  // smaller and decides.
  EXPECT_EQ(o.blocks, (std::vector<uint16_t>{8192, 8192, 8192, 8192, 8192}));
  EXPECT_EQ(o.status, 0x50);
  EXPECT_EQ(o.reason, 3);
  EXPECT_EQ(pc.hw().atapi(1)->firmware().banks_taken(), 1);
}

TEST(AtapiPacket, InterruptAtEachDrqBlockAndAtStatus) {
  for (bool packet_interrupt : {true, false}) {
    SCOPED_TRACE(packet_interrupt);
    support::TestPc pc(
        drive(std::string("block_bytes = 16\npacket_interrupt = ") + (packet_interrupt ? "true" : "false") + "\n"));
    // Cleared before the handler goes in, since the count is a global shared by the tests of this
    // program.
    g_interrupts = 0;
    setvect(0x76, counting_handler);
    Outcome o = command_in(pc, kDrive, inquiry(38), 38);
    EXPECT_EQ(o.blocks.size(), 3u);
    // Three blocks (16, 16, 6) and the status phase make 4 interrupts; the packet request adds the
    // fifth where the drive is set to signal it.
    EXPECT_EQ(g_interrupts, packet_interrupt ? 5 : 4);
    // Reading the main status register in command_over drops INTRQ. The polling uses the alternate
    // status, which leaves the line alone.
    EXPECT_FALSE(pc.hw().channel(0).intrq());
  }
}

TEST(AtapiPacket, DataPortAccessesOutOfPhaseAreIgnoredAndCounted) {
  support::TestPc pc(drive("block_bytes = 16\n"));
  // The reference points into the machine, so it must not be used after pc is gone.
  sim::AtapiDrive &d = *pc.hw().atapi(1);
  select(kDrive);
  inport(kDrive.base);  // no command at all
  outport(kDrive.base, 0x1234);
  EXPECT_EQ(d.ignored().data_reads, 1u);
  EXPECT_EQ(d.ignored().data_writes, 1u);
  send_packet(pc, kDrive, inquiry(38), 38);
  ASSERT_TRUE(wait_status(pc, kDrive, kBsy | kDrq, kDrq));
  outport(kDrive.base, 0xAAAA);  // the wrong direction
  EXPECT_EQ(d.ignored().data_writes, 2u);
  for (int w = 0; w < 8; ++w) inport(kDrive.base);  // the first block, in full
  for (int w = 0; w < 3; ++w) inport(kDrive.base);  // past its end: the drive is busy
  // One read before any command and three past the block make 4; the eight reads that emptied the
  // block do not count.
  EXPECT_EQ(d.ignored().data_reads, 4u);
  Outcome rest = read_phases(pc, kDrive);
  // The remaining 16 + 6 bytes arrive undisturbed, so the stray accesses neither used up data nor
  // shifted the blocks.
  EXPECT_EQ(rest.blocks, (std::vector<uint16_t>{16, 6}));
  EXPECT_EQ(rest.status, 0x50);
}

TEST(AtapiPacket, ModeSenseCapabilitiesPage) {
  support::TestPc pc;
  Outcome full = command_in(pc, kDrive, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0x00, 0xFF, 0, 0, 0}, 0xFF);
  ASSERT_EQ(full.data.size(), 28u);
  // The length field leaves out its own two bytes: 28 - 2 = 26. The page starts after the 8-byte
  // header, and its own length at byte 9 is 28 - 10 = 18.
  EXPECT_EQ(full.data[1], 26);
  EXPECT_EQ(full.data[8], 0x2A);
  EXPECT_EQ(full.data[9], 0x12);
  // Bytes 7 and 8 hold the allocation, here 12, which cuts the answer short without an error.
  EXPECT_EQ(command_in(pc, kDrive, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0x00, 0x0C, 0, 0, 0}, 0xFF).data.size(), 12u);
  Outcome other = command_in(pc, kDrive, {0x5A, 0, 0x01, 0, 0, 0, 0, 0x00, 0xFF, 0, 0, 0}, 0xFF);
  EXPECT_EQ(other.error, 0x50);
  EXPECT_TRUE(other.data.empty());
}

TEST(AtapiPacket, TrayMovesTakeTrayMsAndTestUnitReadySeesAnOpenTray) {
  support::TestPc pc(drive("tray_ms = 1200\n"));
  const sim::AtapiDrive &d = *pc.hw().atapi(1);
  constexpr std::array<uint8_t, 12> tur = {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(command_in(pc, kDrive, tur, 0).status, 0x50);
  send_packet(pc, kDrive, {0x1B, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}, 0);
  host::Nanos sent = pc.clock().now();
  // One millisecond lets the drive take the packet, and is far too short for the tray to arrive.
  advance(pc, host::kMilli);
  EXPECT_EQ(d.tray().state(), sim::TrayState::opening);
  Outcome out = read_phases(pc, kDrive);
  EXPECT_EQ(out.status, 0x50);
  // The eject reports its status when the tray has arrived, so the command takes at least tray_ms;
  // the 10 ms above that leave room for polling and register accesses.
  EXPECT_GE(pc.clock().now() - sent, 1200 * host::kMilli);
  EXPECT_LT(pc.clock().now() - sent, 1210 * host::kMilli);
  EXPECT_EQ(d.tray().state(), sim::TrayState::open);
  Outcome not_ready = command_in(pc, kDrive, tur, 0);
  // Sense key 2, not ready, in the high four bits.
  EXPECT_EQ(not_ready.error >> 4, 0x02);
  EXPECT_EQ(command_in(pc, kDrive, {0x1B, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0}, 0).status, 0x50);
  EXPECT_EQ(d.tray().state(), sim::TrayState::closed);
  EXPECT_EQ(d.tray().moves(), 2);
}

TEST(AtapiPacket, AtaCommandsAreAbortedAndKeepTheSignature) {
  support::TestPc pc;
  select(kDrive);
  outportb(static_cast<uint16_t>(kDrive.base + 7), 0xEC);  // IDENTIFY DEVICE
  EXPECT_EQ(inportb(static_cast<uint16_t>(kDrive.base + 7)) & 0x89, 0x01);
  EXPECT_EQ(inportb(static_cast<uint16_t>(kDrive.base + 1)), 0x04);
  // Read without a PACKET command before it, because send_packet would overwrite these two
  // registers with the byte count limit.
  EXPECT_EQ(byte_count(kDrive), 0xEB14);
}

TEST(AtapiPacket, AResetDuringATrayMovementDoesNotStopTheTray) {
  support::TestPc pc(drive("tray_ms = 1000\n"));
  send_packet(pc, kDrive, {0x1B, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}, 0);
  // The reset falls 100 ms into a movement of 1000 ms, so the tray is still under way. The full
  // second that follows covers the remaining 900 ms.
  advance(pc, 100 * host::kMilli);
  outportb(static_cast<uint16_t>(kDrive.base + 7), 0x08);
  EXPECT_EQ(byte_count(kDrive), 0xEB14);
  advance(pc, host::kSecond);
  EXPECT_EQ(pc.hw().atapi(1)->tray().state(), sim::TrayState::open);
}

// Features keeps the last value written: what the BIOS left there (SET
// FEATURES with a transfer mode leaves bits 0 and 1 set), or, where it is
// one latch with the error register, the diagnostic code 0x01 of a DEVICE
// RESET. A PACKET command as the search sends it after the reset, with no
// Features write, is taken as a DMA request and aborted; with Features 0
// written it gets its DRQ and the INQUIRY answers.
TEST(AtapiPacket, ADmaBitLeftInFeaturesAbortsPacketUntilFeaturesIsWritten) {
  const char *machines[] = {"features = 0x03\n", "shared_error_latch = true\n",
                            "shared_error_latch = true\nfeatures = 0x03\n"};
  const uint16_t base = kDrive.base;
  for (const char *keys : machines) {
    SCOPED_TRACE(keys);
    support::TestPc pc(drive(keys));
    // The round without the write has to come first: once Features holds 0, a drive with separate
    // registers keeps that 0 through the next reset, and the abort would not show.
    for (bool features_written : {false, true}) {
      select(kDrive);
      outportb(static_cast<uint16_t>(base + 7), 0x08);  // DEVICE RESET
      ASSERT_TRUE(wait_status(pc, kDrive, kBsy, 0));
      if (features_written) {
        // Written after the reset, since with a shared latch the reset's code 0x01 would replace
        // an earlier 0.
        outportb(static_cast<uint16_t>(base + 1), 0x00);
        Outcome o = command_in(pc, kDrive, inquiry(38), 38);
        EXPECT_EQ(o.status, 0x50);
        EXPECT_EQ(o.data.size(), 38u);
        continue;
      }
      // The registers are written by hand because send_packet asserts that DRQ comes, and here the
      // drive aborts instead.
      outportb(static_cast<uint16_t>(base + 4), 38);
      outportb(static_cast<uint16_t>(base + 5), 0);
      outportb(static_cast<uint16_t>(base + 6), kDrive.select);
      outportb(static_cast<uint16_t>(base + 7), 0xA0);
      advance(pc, host::kMilli);
      EXPECT_EQ(inportb(static_cast<uint16_t>(base + 7)) & 0x89, 0x01);  // ERR, never DRQ
      EXPECT_EQ(inportb(static_cast<uint16_t>(base + 1)), 0x04);
      EXPECT_NE(pc.trace().find("dev1 packet command with DMA aborted"), std::string::npos);
    }
  }
}

TEST(AtapiPacket, ASharedLatchReadsBackFeaturesAsTheErrorRegister) {
  const uint16_t error = static_cast<uint16_t>(kDrive.base + 1);
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared);
    support::TestPc pc(drive(shared ? "shared_error_latch = true\n" : ""));
    select(kDrive);
    outportb(static_cast<uint16_t>(kDrive.base + 7), 0x08);
    EXPECT_EQ(inportb(error), 0x01);
    outportb(error, 0x5A);
    // With separate registers the reset's 0x01 still reads back; with one latch the write has
    // replaced it. Either way the drive itself sees 0x5A as Features.
    EXPECT_EQ(inportb(error), shared ? 0x5A : 0x01);
    EXPECT_EQ(pc.hw().atapi(1)->features(), 0x5A);
  }
}
