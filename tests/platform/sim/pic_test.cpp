// The interrupt path: a drive's INTRQ through the slave and master 8259s to
// a vector, masks, EOI, priority, the BIOS handlers and chaining.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drives/atapi_host.h"

using namespace atapi_host;

namespace {

// What the test handlers saw; reset by each test (each runs in a process).
std::vector<std::string> g_log;
isr_t g_saved = nullptr;

void log_handler_14() {
  g_log.push_back("irq14");
  outportb(0xA0, 0x20);
  outportb(0x20, 0x20);
}

void log_handler_15() {
  g_log.push_back("irq15");
  outportb(0x20, 0x20);
  outportb(0xA0, 0x20);
}

void forgetful_handler() { g_log.push_back("no eoi"); }

void chaining_handler() {
  g_log.push_back("chain");
  chain_intr(g_saved);
}

// Raises INTRQ at a position: a TEST UNIT READY, whose status phase interrupts.
void raise_intrq(support::TestPc &pc, const Position &p) {
  send_packet(pc, p, {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
  ASSERT_TRUE(wait_status(pc, p, kBsy, 0));
}

const char *kTwoDrives =
    "[[drive]]\nposition = 0\npacket_interrupt = false\n"
    "[[drive]]\nposition = 2\npacket_interrupt = false\n";

}  // namespace

TEST(Pic, StartsWithTheConfiguredMasksAndTheBiosVectors) {
  support::TestPc pc("[pc]\nmaster_mask = 0x12\nslave_mask = 0x34\nbios_disk_flag = 0x56\n");
  EXPECT_EQ(inportb(0x21), 0x12);
  EXPECT_EQ(inportb(0xA1), 0x34);
  EXPECT_EQ(peekb(0x40, 0x8E), 0x56);
  EXPECT_EQ(getvect(0x76), sim::VectorTable::bios_default(0x76));
}

TEST(Pic, DefaultPcMasksAndFlag) {
  support::TestPc pc;
  EXPECT_EQ(pc.hw().master().imr(), 0xB8);
  EXPECT_EQ(pc.hw().slave().imr(), 0x8F);
  EXPECT_EQ(pc.hw().bios_disk_flag(), 0x00);
  EXPECT_EQ(pc.hw().master().vector_base(), 0x08);
  EXPECT_EQ(pc.hw().slave().vector_base(), 0x70);
}

TEST(Pic, UnmaskedIrq14ReachesTheBiosHandler) {
  support::TestPc pc(kTwoDrives);
  raise_intrq(pc, kPositions[0]);
  // The BIOS handler ran: flag set, both controllers acknowledged.
  EXPECT_EQ(pc.hw().bios_disk_flag(), 0xFF);
  EXPECT_EQ(pc.hw().slave().isr(), 0x00);
  EXPECT_EQ(pc.hw().master().isr(), 0x00);
  EXPECT_EQ(pc.hw().slave().irr(), 0x00);
  EXPECT_EQ(pc.hw().interrupts_delivered(), 1u);
  // The drive still holds its interrupt until its status is read.
  EXPECT_TRUE(pc.hw().channel(0).intrq());
  inportb(0x3F6);
  EXPECT_TRUE(pc.hw().channel(0).intrq());
  inportb(0x1F7);
  EXPECT_FALSE(pc.hw().channel(0).intrq());
}

TEST(Pic, MaskedRequestWaitsForTheUnmaskWhileTheLineStaysHigh) {
  support::TestPc pc(kTwoDrives);
  setvect(0x76, log_handler_14);
  outportb(0xA1, static_cast<uint8_t>(inportb(0xA1) | 0x40));
  raise_intrq(pc, kPositions[0]);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(pc.hw().slave().irr() & 0x40, 0x40);
  EXPECT_EQ(pc.hw().master().irr() & 0x04, 0x00);
  outportb(0xA1, static_cast<uint8_t>(inportb(0xA1) & ~0x40));
  EXPECT_EQ(g_log, std::vector<std::string>{"irq14"});
  EXPECT_EQ(pc.hw().slave().irr(), 0x00);
  EXPECT_EQ(pc.hw().slave().isr(), 0x00);
  EXPECT_EQ(pc.hw().bios_disk_flag(), 0x00);  // the BIOS handler did not run
}

TEST(Pic, RequestWithdrawnWhileMaskedIsGone) {
  support::TestPc pc(kTwoDrives);
  setvect(0x76, log_handler_14);
  outportb(0xA1, static_cast<uint8_t>(inportb(0xA1) | 0x40));
  raise_intrq(pc, kPositions[0]);
  inportb(0x1F7);  // the status read lowers INTRQ
  EXPECT_FALSE(pc.hw().channel(0).intrq());
  EXPECT_EQ(pc.hw().slave().irr() & 0x40, 0x00);
  outportb(0xA1, static_cast<uint8_t>(inportb(0xA1) & ~0x40));
  EXPECT_TRUE(g_log.empty());
}

TEST(Pic, NienHoldsTheLineLow) {
  support::TestPc pc(kTwoDrives);
  setvect(0x76, log_handler_14);
  outportb(0x3F6, 0x02);
  raise_intrq(pc, kPositions[0]);
  EXPECT_TRUE(pc.hw().device(0)->pending());
  EXPECT_FALSE(pc.hw().channel(0).intrq());
  EXPECT_TRUE(g_log.empty());
  outportb(0x3F6, 0x00);
  EXPECT_EQ(g_log, std::vector<std::string>{"irq14"});
}

TEST(Pic, UnselectedDeviceDoesNotDriveTheLine) {
  support::TestPc pc("[[drive]]\nposition = 0\npacket_interrupt = false\n[[drive]]\nposition = 1\n");
  setvect(0x76, log_handler_14);
  outportb(0xA1, 0xFF);
  raise_intrq(pc, kPositions[0]);
  select(kPositions[1]);
  EXPECT_FALSE(pc.hw().channel(0).intrq());
  select(kPositions[0]);
  EXPECT_TRUE(pc.hw().channel(0).intrq());
}

TEST(Pic, WithoutEoiTheLineStaysInService) {
  support::TestPc pc(kTwoDrives);
  setvect(0x76, forgetful_handler);
  raise_intrq(pc, kPositions[0]);
  inportb(0x1F7);
  EXPECT_EQ(pc.hw().slave().isr(), 0x40);
  EXPECT_EQ(pc.hw().master().isr(), 0x04);
  outportb(0xA0, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(inportb(0xA0), 0x40);
  outportb(0xA0, 0x0A);  // back to IRR
  raise_intrq(pc, kPositions[0]);
  EXPECT_EQ(g_log.size(), 1u);  // the second waits for the EOI
  outportb(0xA0, 0x20);
  outportb(0x20, 0x20);
  EXPECT_EQ(g_log.size(), 2u);
}

TEST(Pic, FixedPriorityAndBothEoiOrders) {
  support::TestPc pc(std::string("[pc]\nslave_mask = 0xFF\n") + kTwoDrives);
  setvect(0x76, log_handler_14);
  setvect(0x77, log_handler_15);
  raise_intrq(pc, kPositions[2]);
  raise_intrq(pc, kPositions[0]);
  EXPECT_EQ(pc.hw().slave().irr(), 0xC0);
  outportb(0xA1, 0x3F);
  EXPECT_EQ(g_log, (std::vector<std::string>{"irq14", "irq15"}));
  EXPECT_EQ(pc.hw().slave().isr(), 0x00);
  EXPECT_EQ(pc.hw().master().isr(), 0x00);
}

TEST(Pic, ChainedBiosHandlerAcknowledgesAndSetsTheFlag) {
  support::TestPc pc(kTwoDrives);
  g_saved = getvect(0x76);
  setvect(0x76, chaining_handler);
  raise_intrq(pc, kPositions[0]);
  EXPECT_EQ(g_log, std::vector<std::string>{"chain"});
  EXPECT_EQ(pc.hw().bios_disk_flag(), 0xFF);
  EXPECT_EQ(pc.hw().slave().isr(), 0x00);
  EXPECT_EQ(pc.hw().master().isr(), 0x00);
  // The other BIOS IRQ handlers acknowledge without the flag.
  pokeb(0x40, 0x8E, 0x00);
  setvect(0x77, getvect(0x77));
  raise_intrq(pc, kPositions[2]);  // IRQ 15 is masked at start
  outportb(0xA1, 0x0F);
  EXPECT_EQ(pc.hw().bios_disk_flag(), 0x00);
  EXPECT_EQ(pc.hw().slave().isr(), 0x00);
  EXPECT_EQ(pc.hw().master().isr(), 0x00);
  EXPECT_NE(pc.trace().find("bios handler irq 15"), std::string::npos);
}
