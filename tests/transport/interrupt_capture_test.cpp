// Taking over and giving back the IDE vectors, the gate, the masks and the
// end of a run.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dos.h"
#include "platform/sim/vector_table.h"
#include "transport/transport_fixture.h"

namespace {

using transport_test::give_back;
using transport_test::select_position;
using transport_test::take_over;
using transport_test::trace_lines;

// A match is a substring anywhere in the line, and trace order is kept. Callers therefore count
// events with size() and prove with empty() that none happened.
std::vector<std::string> lines_with(const support::TestPc &pc, const std::string &part) {
  std::vector<std::string> found;
  for (const std::string &line : trace_lines(pc))
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

// Compares whole lines, unlike lines_with, and starts at `from`, which must not exceed
// lines.size(). A line that isn't found gives lines.size(), so callers check the result against
// the size before they compare two positions.
size_t index_of(const std::vector<std::string> &lines, const std::string &line, size_t from = 0) {
  auto it = std::find(lines.begin() + static_cast<long>(from), lines.end(), line);
  return static_cast<size_t>(it - lines.begin());
}

// An IRQ of the slave controller has mask bit IRQ - 8: 14 gives bit 6, 0x40, and 15 gives bit 7,
// 0x80. int_table goes from IRQ to vector, with 0-7 from 08h and 8-15 from 70h, so IRQ 14 is 70h +
// 6 = 76h. The port 0x1E8 belongs to neither channel and yields 0 for both.
TEST(InterruptCapture, ChannelTablesByDataRegister) {
  struct Case {
    uint16_t data;
    int irq;
    uint8_t mask;
  };
  for (const Case &c : {Case{0x1F0, 14, 0x40}, Case{0x170, 15, 0x80}, Case{0x1E8, 0, 0}}) {
    ide_data_reg = c.data;
    EXPECT_EQ(GetIRQ(), c.irq) << std::hex << c.data;
    EXPECT_EQ(get_irq_mask(), c.mask) << std::hex << c.data;
  }
  EXPECT_EQ(int_table[14], 0x76);
  EXPECT_EQ(int_table[15], 0x77);
  EXPECT_EQ(int_table[0], 0x08);
  EXPECT_EQ(int_table[8], 0x70);
}

// Positions 0 and 1 share the primary channel, so the second trap_irq() finds it already taken.
// Saving the vector again would put cdrom_1st_irq itself into save_1st_irq: the BIOS handler would
// be lost and the chain would lead back to the same handler.
TEST(InterruptCapture, AChannelIsTakenOverOnce) {
  support::TestPc pc;
  isr_t bios = pc.hw().get_vector(0x76);
  take_over(0);
  select_position(1);
  trap_irq();
  EXPECT_EQ(pc.hw().get_vector(0x76), cdrom_1st_irq);
  EXPECT_EQ(save_1st_irq, bios);
  EXPECT_EQ(lines_with(pc, "vector 76 set").size(), 1u);
  EXPECT_EQ(primary_irq_trapped, 1);
  EXPECT_EQ(secondary_irq_trapped, 0);
  // The trapped flags are globals and outlive `pc`. Left set, they would make the next test's
  // trap_irq() skip the vectors of its own new machine.
  give_back(pc);
  EXPECT_EQ(pc.hw().get_vector(0x76), bios);
}

// For this port GetIRQ() gives 0, and int_table[0] is 08h, the timer's vector. trap_irq() has to
// stop before it uses that entry, so the trace may show no vector access at all.
TEST(InterruptCapture, AnUnknownChannelIsNotTakenOver) {
  support::TestPc pc;
  save_org_mask();
  set_all_port_value(0x1E8);
  trap_irq();
  EXPECT_EQ(primary_irq_trapped | secondary_irq_trapped, 0);
  EXPECT_TRUE(lines_with(pc, "vector").empty());
}

TEST(InterruptCapture, BothChannelsGivenBackPrimaryFirst) {
  support::TestPc pc;
  take_over(1);
  select_position(2);
  trap_irq();
  EXPECT_EQ(pc.hw().get_vector(0x76), cdrom_1st_irq);
  EXPECT_EQ(pc.hw().get_vector(0x77), cdrom_2nd_irq);
  // Marks the end of the setup, so that the search below sees just the lines written while giving
  // back.
  size_t from = trace_lines(pc).size();
  give_back(pc);
  std::vector<std::string> lines = trace_lines(pc);
  size_t primary = index_of(lines, "vector 76 set (the BIOS's)", from);
  size_t secondary = index_of(lines, "vector 77 set (the BIOS's)", from);
  ASSERT_LT(primary, lines.size());
  ASSERT_LT(secondary, lines.size());
  EXPECT_LT(primary, secondary);
  EXPECT_EQ(primary_irq_trapped | secondary_irq_trapped, 0);
}

// restore_all_irq() must also work when no channel was trapped: it closes the gate, clears the
// interrupt count and writes back the masks that save_org_mask() kept, without touching a vector.
TEST(InterruptCapture, RestoreWithNothingTakenOverOnlyRestoresTheMasks) {
  support::TestPc pc("[pc]\nmaster_mask = 0xB8\nslave_mask = 0x3F\n");
  save_org_mask();
  EXPECT_EQ(org_master_mask, 0xB8);
  EXPECT_EQ(org_slave_mask, 0x3F);
  select_position(0);
  enable_ide_irq();
  // Set by hand, since no interrupt arrives here; the zero expected below then has to come from
  // restore_all_irq().
  cdrom_int_flag = 1;
  restore_all_irq();
  EXPECT_EQ(cdrom_int, 0);
  EXPECT_EQ(cdrom_int_flag, 0);
  EXPECT_EQ(pc.hw().master().imr(), 0xB8);
  EXPECT_EQ(pc.hw().slave().imr(), 0x3F);
  EXPECT_TRUE(lines_with(pc, "vector").empty());
}

// Opening clears bit 6 of the slave mask and closing sets it, with no memory of the earlier state.
// From 0xCF the mask goes to 0x8F and back to 0xCF; from 0x8F it stays 0x8F while open but ends as
// 0xCF. Getting the original mask back is left to restore_all_irq().
TEST(InterruptCapture, GateWindowLeavesTheLineMaskedWhateverItWas) {
  for (uint8_t start : {uint8_t{0x8F}, uint8_t{0xCF}, uint8_t{0x00}}) {
    char toml[64];
    snprintf(toml, sizeof toml, "[pc]\nslave_mask = 0x%02X\n", start);
    support::TestPc pc(toml);
    select_position(0);
    enable_ide_irq();
    EXPECT_EQ(cdrom_int, 1);
    EXPECT_EQ(pc.hw().slave().imr(), start & ~0x40);
    disable_ide_irq();
    EXPECT_EQ(cdrom_int, 0);
    EXPECT_EQ(pc.hw().slave().imr(), start | 0x40);
    EXPECT_EQ(pc.hw().master().imr(), 0xB8);
  }
  support::TestPc other;
  set_all_port_value(0x1E8);  // no row: the gate moves, no mask bit does
  enable_ide_irq();
  EXPECT_EQ(cdrom_int, 1);
  EXPECT_EQ(other.hw().slave().imr(), 0x8F);
  disable_ide_irq();
  EXPECT_EQ(cdrom_int, 0);
  EXPECT_EQ(other.hw().slave().imr(), 0x8F);
}

// The drive on primary slave asks for its packet by interrupt right after
// the PACKET command.
void raise_primary_interrupt() {
  byte_count_save = 0;
  write_task_files();
  // The drive answers in simulated time, so the clock has to move on before the handler's effects
  // can be checked.
  delay(1);
}

// The gate cdrom_int is closed here, so the handler must not count the interrupt but pass it on to
// the saved vector. Both in-service registers must end at 0, because a bit left set would hold
// back later interrupts of the same or lower priority.
TEST(InterruptCapture, OutsideAWaitTheInterruptGoesToThePreviousOwner) {
  support::TestPc pc;  // slave mask 0x8F: IRQ 14 open
  take_over(1);
  raise_primary_interrupt();
  EXPECT_EQ(cdrom_int_flag, 0);
  EXPECT_EQ(pc.hw().bios_disk_flag(), 0xFF);  // the BIOS handler ran
  EXPECT_FALSE(lines_with(pc, "chain to a saved handler").empty());
  EXPECT_FALSE(lines_with(pc, "bios handler irq 14").empty());
  EXPECT_EQ(pc.hw().slave().isr(), 0);
  EXPECT_EQ(pc.hw().master().isr(), 0);
  give_back(pc);
}

// The slave first, then the master, on both channels: the master's line 2
// stays in service until the slave has let go of its own line.
TEST(InterruptCapture, InsideAWaitHandlersCountAndAcknowledgeTheSlaveFirst) {
  for (int position : {1, 2}) {
    support::TestPc pc("[[drive]]\nposition = " + std::to_string(position) + "\n");
    take_over(position);
    enable_ide_irq();
    size_t from = trace_lines(pc).size();
    byte_count_save = 0;
    write_task_files();
    delay(1);
    EXPECT_EQ(cdrom_int_flag, 1);
    std::vector<std::string> lines = trace_lines(pc);
    size_t first = lines.size(), second = lines.size();
    for (size_t i = from; i < lines.size(); i++) {
      if (first == lines.size() && lines[i].rfind("pic slave eoi", 0) == 0) first = i;
      if (lines[i].rfind("pic master eoi", 0) == 0) second = i;
    }
    EXPECT_LT(first, second) << position;
    EXPECT_LT(second, lines.size()) << position;
    EXPECT_TRUE(lines_with(pc, "chain to a saved handler").empty());
    EXPECT_EQ(pc.hw().bios_disk_flag(), 0x00);
    disable_ide_irq();
    give_back(pc);
  }
}

// While a wait on one channel runs, a device on the other channel (a disk
// the BIOS uses, a CD-ROM's media change) interrupts: each of its
// interrupts goes to that vector's previous owner, and the wait's flag stays
// clear, with both vectors taken over and both lines open.
TEST(InterruptCapture, TheOtherChannelsInterruptDuringAWaitGoesToItsOwner) {
  struct Case {
    int waiting, interrupting;
    const char *owner;
  };
  for (const Case &c : {Case{1, 2, "bios handler irq 15"}, Case{2, 0, "bios handler irq 14"}}) {
    support::TestPc pc("[pc]\nslave_mask = 0x0F\n[[drive]]\nposition = " + std::to_string(c.waiting) +
                       "\n[[drive]]\nposition = " + std::to_string(c.interrupting) +
                       "\nproduct = \"CD-ROM\"\ninterrupt_every_ms = 2\n");
    take_over(c.interrupting);
    take_over(c.waiting);
    enable_ide_irq();
    while (lines_with(pc, c.owner).size() < 5 && pc.clock().now() < host::kSecond) inportb(ide_alt_6);
    EXPECT_EQ(lines_with(pc, c.owner).size(), 5u) << c.waiting;
    EXPECT_EQ(cdrom_int_flag, 0) << c.waiting;
    EXPECT_EQ(pc.hw().slave().isr(), 0) << c.waiting;
    EXPECT_EQ(pc.hw().master().isr(), 0) << c.waiting;
    disable_ide_irq();
    give_back(pc);
  }
}

// A spurious IRQ 15: the master took line 2, but the slave's request was
// gone by its acknowledge (nothing in service there). Only the master is
// acknowledged, and a wait on the secondary channel does not count it.
TEST(InterruptCapture, ASpuriousIrq15IsAcknowledgedAtTheMasterOnly) {
  support::TestPc pc("[[drive]]\nposition = 2\n");
  take_over(2);
  enable_ide_irq();
  size_t from = trace_lines(pc).size();
  pc.hw().master().set_line(2, true);
  inportb(ide_alt_6);
  pc.hw().master().set_line(2, false);
  std::vector<std::string> lines = trace_lines(pc);
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(from));
  EXPECT_NE(index_of(lines, "pic slave spurious acknowledge"), lines.size());
  EXPECT_NE(index_of(lines, "interrupt irq 15 vector 77 delivered"), lines.size());
  EXPECT_NE(index_of(lines, "pic master eoi line 2 (isr 00)"), lines.size());
  for (const std::string &line : lines) {
    EXPECT_EQ(line.rfind("pic slave eoi", 0), std::string::npos) << line;
    EXPECT_NE(line, "chain to a saved handler");
  }
  EXPECT_EQ(cdrom_int_flag, 0);
  EXPECT_EQ(pc.hw().master().isr(), 0);
  disable_ide_irq();
  give_back(pc);
}

// A BIOS or an earlier program may leave nIEN set, which keeps the drive's
// INTRQ off the cable: the command phase clears it before the command, so
// before every interrupt wait of the command.
TEST(InterruptCapture, TheCommandClearsNienThatTheBiosLeftSet) {
  support::TestPc pc;
  take_over(1);
  outportb(ide_alt_6, 0x0A);
  enable_ide_irq();
  raise_primary_interrupt();
  EXPECT_EQ(pc.hw().channel(0).device_control(), 0x08);
  EXPECT_EQ(cdrom_int_flag, 1);
  disable_ide_irq();
  give_back(pc);
}

// Sets no exit status, and the table below expects 1 for it, so a run counts as failed unless
// set_exit_status(0) was called. endproc() ends the program, hence no return value.
int run_and_end(int, char **) {
  take_over(1);
  select_position(2);
  trap_irq();
  endproc();
}

int run_and_end_well(int, char **) {
  take_over(1);
  set_exit_status(0);
  endproc();
}

TEST(InterruptCapture, EndprocGivesEverythingBackAndExitsWithTheStatusSet) {
  struct Case {
    sim::Machine::Entry entry;
    int status;
  };
  // The first case ends with both channels trapped, the second with just the primary one, so
  // endproc() is tried with either number of vectors to give back.
  for (const Case &c : {Case{run_and_end, 1}, Case{run_and_end_well, 0}}) {
    support::TestPc pc("[pc]\nslave_mask = 0xCF\n[[drive]]\nposition = 1\n[[drive]]\nposition = 2\n");
    EXPECT_EQ(pc.run(c.entry, {"/cdrwflash"}), c.status);
    EXPECT_EQ(pc.errors(), "");  // masks and vectors as found
    EXPECT_EQ(pc.hw().slave().imr(), 0xCF);
  }
}

// Starting from all ones shows that the other seven bits are kept.
TEST(InterruptCapture, ClrintClearsBit7OfTheBiosFlag) {
  support::TestPc pc("[pc]\nbios_disk_flag = 0xFF\n");
  clrint();
  EXPECT_EQ(pc.hw().bios_disk_flag(), 0x7F);
}

}  // namespace
