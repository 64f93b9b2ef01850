// The hardware side as a whole: the check at exit, ports where nothing
// answers, the cost and busy-wait handling of port calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "build_config.h"
#include "platform/dos.h"
#include "platform/drives/atapi_host.h"

using namespace atapi_host;

namespace {
void own_handler() {}
}  // namespace

TEST(Hardware, LeftAsFoundWhenMasksAndVectorsAreBack) {
  support::TestPc pc;
  isr_t saved = getvect(0x76);
  setvect(0x76, own_handler);
  outportb(0xA1, 0xCF);
  outportb(0x21, 0xBC);
  std::ostringstream errors;
  EXPECT_FALSE(pc.hw().check_left_as_found(errors));
  EXPECT_EQ(errors.str(),
            "cdrwflash: the master interrupt controller's mask is BC at exit, B8 at start\n"
            "cdrwflash: the slave interrupt controller's mask is CF at exit, 8F at start\n"
            "cdrwflash: interrupt vector 76 is not the handler it was at start\n");
  setvect(0x76, saved);
  outportb(0xA1, 0x8F);
  outportb(0x21, 0xB8);
  std::ostringstream none;
  EXPECT_TRUE(pc.hw().check_left_as_found(none));
  EXPECT_EQ(none.str(), "");
  // Other vectors do not count.
  setvect(0x08, own_handler);
  EXPECT_TRUE(pc.hw().check_left_as_found(none));
}

TEST(Hardware, PortsWithoutHardwareFloat) {
  support::TestPc pc;
  EXPECT_EQ(inportb(0x300), 0xFF);
  outportb(0x300, 0x12);
  EXPECT_EQ(inport(0x1F7), 0xFFFF);  // a word from a byte register
  EXPECT_EQ(inportb(0x1F0), 0xFF);   // a byte from the data register
  EXPECT_EQ(inportb(0x3F7), 0xFF);
  EXPECT_EQ(pc.hw().unmapped_accesses(), 3u);
  EXPECT_EQ(pc.hw().channel(0).floating_accesses(), 2u);
}

TEST(Hardware, EachPortCallCostsAMicrosecond) {
  support::TestPc pc;
  host::Nanos start = pc.clock().now();
  outportb(0x1F6, 0xB0);
  outport(0x1F0, 0);
  inport(0x1F0);
  EXPECT_EQ(pc.clock().now() - start, 3 * host::kMicro);
}

TEST(Hardware, SpinningOnStatusSkipsToTheNextEvent) {
  support::TestPc pc("[[drive]]\nposition = 1\nreset_ms = 5000\n");
  select(kPositions[1]);
  outportb(0x1F7, 0x08);
  long reads = 0;
  while (inportb(0x1F7) & 0x80) ++reads;
  EXPECT_GE(pc.clock().now(), 5 * host::kSecond);
  EXPECT_LT(reads, 2000);  // 5 s at one microsecond a read would be 5 million
}

TEST(Hardware, TraceLinesCarryVirtualTime) {
  support::TestPc pc;
  pc.clock().advance_to(1234567 * host::kMicro);
  outportb(0xA1, 0xCF);
  setvect(0x77, own_handler);
  std::string trace = pc.trace();
  EXPECT_NE(trace.find("     1.234568 pic slave mask 8F -> CF\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("     1.234569 vector 77 set\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.rfind("     0.000000 power on: masks B8 8F\n", 0), 0u) << trace;
}

TEST(Hardware, ABankIsSummarisedInTheTrace) {
  support::TestPc pc("[[drive]]\nposition = 1\nblock_bytes = 16384\n");
  std::vector<uint8_t> zeros(40960, 0);
  command_out(
      pc, kPositions[1],
      {0x55, 0, 0x2B, CDRW_VENDOR_SIGNATURE_0, CDRW_VENDOR_SIGNATURE_1, CDRW_VENDOR_SIGNATURE_2, 0, 0xA0, 0, 0, 0, 0},
      40960, zeros);
  std::string trace = pc.trace();
  // A line per block, none per word.
  EXPECT_NE(trace.find("dev1 data out block 16384 bytes (16384 of 40960)"), std::string::npos) << trace;
  EXPECT_NE(trace.find("dev1 data out block 8192 bytes (40960 of 40960)"), std::string::npos) << trace;
  EXPECT_LT(std::count(trace.begin(), trace.end(), '\n'), 200);
}

TEST(Hardware, ATraceFileThatCannotBeWrittenRefusesTheMachine) {
  host::Settings settings;
  settings.trace_file = "/nonexistent-folder/trace.txt";
  std::ostringstream out;
  settings.output = &out;
  try {
    sim::Machine m(sim::default_machine(), settings);
    ADD_FAILURE() << "the machine was built";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "/nonexistent-folder/trace.txt: cannot write the trace file");
  }
  EXPECT_FALSE(sim::Machine::exists());
}

// DOS's disk on an IDE channel: a file call fails while the line its BIOS
// waits for is masked; the platform gives the channels' lines the masks
// found at start for the call's length, and the program's own back after it.
struct DosDiskCase {
  const char *name;
  const char *pc;         // the [pc] table's keys
  uint8_t master, slave;  // the program's masks when it calls
  bool served;
};

void PrintTo(const DosDiskCase &c, std::ostream *os) { *os << c.name; }

class DosDisk : public testing::TestWithParam<DosDiskCase> {};

TEST_P(DosDisk, FileCallsUnderTheMasksFoundAtStart) {
  const DosDiskCase &c = GetParam();
  support::TestPc pc(std::string("[pc]\n") + c.pc + "\n");
  outportb(0x21, c.master);
  outportb(0xA1, c.slave);
  int handle = -1;
  EXPECT_EQ(dos_open("/proc/self/exe", &handle) == 1, c.served);
  char bytes[4] = {};
  EXPECT_EQ(dos_read(handle, bytes, 4), c.served ? 4 : -1);
  EXPECT_EQ(dos_filelength(handle) > 4, c.served);
  dos_close(handle);
  EXPECT_EQ(inportb(0x21), c.master);
  EXPECT_EQ(inportb(0xA1), c.slave);
  EXPECT_EQ(pc.trace().find("file call fails") != std::string::npos, !c.served) << pc.trace();
}

const DosDiskCase kDosDiskCases[] = {
    {"primary_channel_masked_between_waits", "dos_disk_irq = 14", 0xB8, 0xCF, true},
    {"cascade_masked", "dos_disk_irq = 14", 0xBC, 0x8F, true},
    {"secondary_channel", "dos_disk_irq = 15\nslave_mask = 0x0F", 0xB8, 0xCF, true},
    // The BIOS left the line masked: DOS's disk cannot have been using it.
    {"masked_at_start", "dos_disk_irq = 15", 0xB8, 0x8F, false},
    // Only the channels' lines are given back: a floppy's IRQ 6, masked
    // since, stays so.
    {"floppy_masked_since", "dos_disk_irq = 6", 0xF8, 0x8F, false},
    {"needs_no_interrupt", "", 0xFF, 0xFF, true},
};

INSTANTIATE_TEST_SUITE_P(Hardware, DosDisk, testing::ValuesIn(kDosDiskCases),
                         [](const testing::TestParamInfo<DosDiskCase> &p) { return std::string(p.param.name); });

// A request waiting on a line the call unmasks is taken then, by the
// vector's owner (the program's gate being closed); the BIOS's IRQ 14
// handler sets the disk flag and acknowledges it.
TEST(Hardware, ARequestWaitingDuringAFileCallGoesToTheVectorsOwner) {
  support::TestPc pc("[pc]\ndos_disk_irq = 14\n");
  outportb(0xA1, 0xCF);
  pc.hw().slave().set_line(6, true);
  EXPECT_EQ(pc.hw().interrupts_delivered(), 0u);
  int handle = -1;
  ASSERT_EQ(dos_open("/proc/self/exe", &handle), 1);
  dos_close(handle);
  EXPECT_EQ(pc.hw().interrupts_delivered(), 1u);
  EXPECT_EQ(pc.hw().bios_disk_flag(), 0xFF);
  EXPECT_EQ(pc.hw().slave().isr(), 0);
  EXPECT_EQ(inportb(0xA1), 0xCF);
}

// A device's unasked interrupts reach its channel's line every period, from
// power-on, whatever the channel has selected; the BIOS's handler takes
// each (the slave's line 7 is open with this mask) while the CPU runs.
TEST(Hardware, UnaskedInterruptsComeEveryPeriodOnTheDevicesChannel) {
  support::TestPc pc("[pc]\nslave_mask = 0x0F\n[[drive]]\nposition = 3\ninterrupt_every_ms = 4\n");
  while (pc.hw().interrupts_delivered() < 10 && pc.clock().now() < host::kSecond) inportb(0x3F6);
  EXPECT_EQ(pc.hw().interrupts_delivered(), 10u);
  EXPECT_NEAR(static_cast<double>(pc.clock().now()), 40e6, 30e3);  // the tenth at 40 ms
  EXPECT_NE(pc.trace().find("dev3 unasked interrupt (irq 15)"), std::string::npos);
  EXPECT_NE(pc.trace().find("bios handler irq 15"), std::string::npos);
  EXPECT_EQ(pc.trace().find("irq 14"), std::string::npos);
  EXPECT_EQ(pc.hw().slave().isr(), 0);
  EXPECT_FALSE(pc.hw().channel(1).intrq());  // the cable's own INTRQ is untouched
}
