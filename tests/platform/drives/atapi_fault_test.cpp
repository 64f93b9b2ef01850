// Faults from the machine file, each kind as the host meets it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drives/atapi_host.h"

using namespace atapi_host;

namespace {

// Index 1 is base 0x1F0 with select byte 0xB0, the second device of the first channel. The machine
// text's position = 1 and the calls to atapi(1) name the same drive, so all three have to change
// together.
const Position &kDrive = kPositions[1];
constexpr std::array<uint8_t, 12> kTur = {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<uint8_t, 12> kRequestSense = {0x03, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0};

// The text lands inside the [[drive.fault]] table, so the keys passed here belong to the fault. A
// key of the drive itself, such as tray_ms, has to stand before that table, as in
// TrayAndLaserSelectors.
std::string with_fault(const std::string &fault) { return "[[drive]]\nposition = 1\n[[drive.fault]]\n" + fault; }

}  // namespace

TEST(AtapiFault, ErrorEndsTheCommandAfterItsDataWithThatErrorRegister) {
  support::TestPc pc(with_fault("command = \"inquiry\"\nerror = 0x31\n"));
  Outcome o = command_in(pc, kDrive, inquiry(38), 38);
  EXPECT_EQ(o.data.size(), 38u);
  // 0x89 masks BSY, DRQ and the check bit: the command is over and failed, although all 38 bytes
  // came first.
  EXPECT_EQ(o.status & 0x89, 0x01);
  EXPECT_EQ(o.reason, 3);
  EXPECT_EQ(o.error, 0x31);
  // The error register holds the sense key in its high four bits, so 0x31 has to agree with sense
  // key 3 here.
  EXPECT_EQ(command_in(pc, kDrive, kRequestSense, 18).data[2], 0x03);
  // nth = 1: the next INQUIRY is good.
  EXPECT_EQ(command_in(pc, kDrive, inquiry(38), 38).status, 0x50);
}

TEST(AtapiFault, RejectEndsRightAfterThePacketWithoutData) {
  support::TestPc pc(with_fault("command = \"inquiry\"\nreject = 0x50\n"));
  send_packet(pc, kDrive, inquiry(38), 38);
  // Packet and phases are run separately so that the time measured starts after the packet
  // handshake.
  host::Nanos sent = pc.clock().now();
  Outcome o = read_phases(pc, kDrive);
  EXPECT_LT(pc.clock().now() - sent, host::kMilli);
  EXPECT_TRUE(o.blocks.empty());
  EXPECT_EQ(o.status & 0x89, 0x01);
  EXPECT_EQ(o.error, 0x50);
}

TEST(AtapiFault, HangBusyKeepsBsyUntilAReset) {
  support::TestPc pc(with_fault("command = \"inquiry\"\nhang = \"busy\"\n"));
  send_packet(pc, kDrive, inquiry(38), 38);
  // The minute is virtual time, which passes through the polling itself.
  EXPECT_FALSE(wait_status(pc, kDrive, kBsy, 0, 60 * host::kSecond));
  EXPECT_EQ(pc.hw().atapi(1)->phase(), sim::AtapiPhase::hung);
  outportb(static_cast<uint16_t>(kDrive.base + 7), 0x08);
  ASSERT_TRUE(wait_status(pc, kDrive, kBsy, 0));
  // The reset puts the ATAPI signature, 0xEB14, into the byte count registers, over the 38 that
  // send_packet wrote there.
  EXPECT_EQ(byte_count(kDrive), 0xEB14);
  EXPECT_EQ(command_in(pc, kDrive, inquiry(38), 38).status, 0x50);
}

TEST(AtapiFault, NoInterruptRunsTheCommandSilently) {
  support::TestPc pc(with_fault("command = \"inquiry\"\nhang = \"no_interrupt\"\nnth = 0\n"));
  setvect(0x76, counting_handler);
  send_packet(pc, kDrive, inquiry(38), 38);
  // The counter is a global that outlives a test, and the packet phase has already raised it, so
  // it is cleared between packet and phases.
  g_interrupts = 0;  // the packet request still interrupts
  Outcome o = read_phases(pc, kDrive);
  EXPECT_EQ(o.data.size(), 38u);
  EXPECT_EQ(o.status, 0x50);
  EXPECT_EQ(g_interrupts, 0);
  // Other commands interrupt as usual.
  send_packet(pc, kDrive, kTur, 0);
  g_interrupts = 0;
  read_phases(pc, kDrive);
  // Without data there is no DRQ block to announce, so the one interrupt is the status phase.
  EXPECT_EQ(g_interrupts, 1);
}

TEST(AtapiFault, ReasonShowsInTheFirstPhaseAfterThePacketOnly) {
  support::TestPc pc(with_fault("command = \"inquiry\"\nreason = 3\n"));
  send_packet(pc, kDrive, inquiry(38), 38);
  // The phases are walked by hand because read_phases expects reason 2 at a data block, and this
  // fault shows 3.
  ASSERT_TRUE(wait_status(pc, kDrive, kBsy, 0));
  EXPECT_EQ(alt_status(kDrive) & kDrq, kDrq);
  EXPECT_EQ(reason(kDrive), 3);  // a data block that claims to be status
  // 19 words are the 38 bytes of the answer; the drive goes on to its status phase once the block
  // is read in full.
  for (int w = 0; w < 19; ++w) inport(kDrive.base);
  ASSERT_TRUE(wait_status(pc, kDrive, kBsy, 0));
  EXPECT_EQ(reason(kDrive), 3);
  EXPECT_EQ(inportb(static_cast<uint16_t>(kDrive.base + 7)), 0x50);
}

TEST(AtapiFault, WrongReasonOnACommandWithoutData) {
  support::TestPc pc(with_fault("command = 0x00\nreason = 2\n"));
  Outcome o = command_in(pc, kDrive, kTur, 0);
  EXPECT_EQ(o.status, 0x50);
  // With no data block, the first phase after the packet is the status phase, so the wrong reason
  // appears there in place of 3.
  EXPECT_EQ(o.reason, 2);
}

TEST(AtapiFault, AskBytesAnnouncesMoreThanTheLimitInTheFirstBlock) {
  support::TestPc pc(with_fault("command = \"inquiry\"\nask_bytes = 65534\n"));
  Outcome o = command_in(pc, kDrive, inquiry(38), 38);
  EXPECT_EQ(o.blocks, std::vector<uint16_t>{65534});
  EXPECT_EQ(o.data.size(), 65534u);
  // The INQUIRY answer still leads the oversized block: byte 8 starts the vendor name, "ATAPI".
  EXPECT_EQ(o.data[8], 'A');
  EXPECT_EQ(o.status, 0x50);
}

TEST(AtapiFault, NthCountsMatchingCommandsOverTheRun) {
  struct Case {
    const char *fault;
    std::vector<uint8_t> errors;  // of five INQUIRYs
  };
  const Case cases[] = {
      {"command = \"inquiry\"\nnth = 2\nreject = 0x54\n", {0, 0x54, 0, 0, 0}},
      {"command = \"inquiry\"\nnth = 0\nreject = 0x54\n", {0x54, 0x54, 0x54, 0x54, 0x54}},
      {"command = \"mode_sense\"\nnth = 0\nreject = 0x54\n", {0, 0, 0, 0, 0}},
      {"command = 0x12\nnth = 5\nerror = 0x24\n", {0, 0, 0, 0, 0x24}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    // A new machine for each case starts the fault's count afresh, while the five commands share
    // one machine so that the count can run on.
    support::TestPc pc(with_fault(c.fault));
    std::vector<uint8_t> errors;
    for (int i = 0; i < 5; ++i) {
      Outcome o = command_in(pc, kDrive, inquiry(38), 38);
      // The error register counts only when the check bit is set, so a good command is recorded as
      // 0.
      errors.push_back((o.status & kCheck) ? o.error : 0);
    }
    EXPECT_EQ(errors, c.errors);
  }
}

TEST(AtapiFault, TrayAndLaserSelectors) {
  // The laser needs service firmware: none here, so only the tray faults show.
  support::TestPc pc(
      "[[drive]]\nposition = 1\ntray_ms = 10\n"
      "[[drive.fault]]\ncommand = \"tray_in\"\nreject = 0x24\n"
      "[[drive.fault]]\ncommand = \"tray_out\"\nnth = 2\nerror = 0x34\n");
  const std::array<uint8_t, 12> out = {0x1B, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0};
  const std::array<uint8_t, 12> in = {0x1B, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(command_in(pc, kDrive, out, 0).status, 0x50);
  EXPECT_EQ(command_in(pc, kDrive, in, 0).error, 0x24);
  EXPECT_EQ(pc.hw().atapi(1)->tray().state(), sim::TrayState::open);  // refused: not moved
  // The tray is still open from the first eject, and this second one is the match that nth = 2
  // waits for. The refused load in between counts for the tray_in fault, whose single hit is then
  // used up, so the next load works.
  EXPECT_EQ(command_in(pc, kDrive, out, 0).error, 0x34);
  EXPECT_EQ(command_in(pc, kDrive, in, 0).status, 0x50);
  EXPECT_EQ(pc.hw().atapi(1)->tray().state(), sim::TrayState::closed);
}
