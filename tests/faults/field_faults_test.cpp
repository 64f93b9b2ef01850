// Drive misbehaviours seen in the field, each on the command where it
// shows: the run ends as the program's steps say for that command (or goes on where
// the engine copes), within the waits' bounds, with the PC left as found.
// Under the asan preset, receive_mem has redzones on both sides, so any
// access outside its 40960 bytes fails these tests too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_cases.h"
#include "faults/fault_run.h"
#include "faults/field_cases.h"
#include "platform/sim/hardware.h"
#include "transport/interrupt_capture.h"

namespace faults {
namespace {

const std::vector<std::string> kSuccess = {"New firmware upgrade successfully.", "Elapsed time spent:* sec",
                                           "Please restart your computer."};

class FieldMisbehaviour : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldMisbehaviour, EndsAsTheStepSaysWithinTheBound) {
  const FieldCase &c = GetParam();
  Workspace ws;
  std::string image = ws.example();
  std::optional<std::string> fault = with_packet_ordinal(as_upgrade(c), image);
  ASSERT_TRUE(fault) << "no packet " << c.packet_of << " in a run without the fault";
  support::TestPc pc(default_pc_with(*fault, c.drive_keys));
  RunResult run = run_program(pc, {image});

  EXPECT_TRUE(tail_matches(run.lines, c.tail)) << "transcript ends:\n" << show_tail(run.lines, 8);
  EXPECT_EQ(run.status, c.status) << show_tail(run.lines, 4);
  std::optional<double> hit = trace_time(run.trace, "field fault");
  ASSERT_TRUE(hit) << "the field fault never applied";
  EXPECT_LE(run.end_seconds - *hit, c.bound) << "from the fault at " << *hit << " s to the end at " << run.end_seconds;
  expect_promises_kept(run, trailer_sum(ws.path() + "/" + image));
}

std::string field_case_name(const ::testing::TestParamInfo<FieldCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(SeenInTheField, FieldMisbehaviour, ::testing::ValuesIn(field_cases()), field_case_name);

// A device 0 answering for its absent device 1 (status 0, its own
// registers): the port-known path finds no drive there within the 2 s of
// the wait for the packet's DRQ, and the search lists device 0 alone.
const char kMasterOnly[] = "[[drive]]\nposition = 0\n[[drive.fault]]\nfield = \"answers_for_device1\"\npacket = 1\n";

TEST(DeviceOneAbsent, PortKnownPathFindsNoDriveThere) {
  Workspace ws;
  std::string image = ws.any_drive_image();
  support::TestPc pc(kMasterOnly);
  RunResult run = run_program(pc, {"1", image});
  EXPECT_TRUE(tail_matches(run.lines, {"Port known!!", "No CDRW detected on this port."})) << show_tail(run.lines, 6);
  EXPECT_EQ(run.status, 1);
  EXPECT_LE(run.end_seconds, 2.2);
  expect_promises_kept(run, trailer_sum(ws.path() + "/" + image));
}

TEST(DeviceOneAbsent, SearchListsDeviceZeroAndUpgradesIt) {
  Workspace ws;
  std::string image = ws.example();
  support::TestPc pc(kMasterOnly);
  RunResult run = run_program(pc, {image});
  EXPECT_TRUE(tail_matches(run.lines, kSuccess)) << show_tail(run.lines, 6);
  EXPECT_NE(run.output.find("Total 1 drives detected"), std::string::npos) << run.output;
  EXPECT_EQ(run.status, 0);
  expect_promises_kept(run, trailer_sum(ws.path() + "/" + image));
}

// Spurious interrupts on the other channel's line, which the waits leave
// as the BIOS set it, while no wait runs: they reach the handler that owned
// the vector before (the BIOS's, which marks 0040:008E for IRQ 14) and leave
// the flag alone; the upgrade goes on.
struct SpuriousCase {
  const char *name;
  const char *machine;  // the upgradable drive and a drive that is not, with @SPURIOUS@
  int quiet_drive;      // the position of the drive that pulses the line
  int irq;
};

const SpuriousCase kSpurious[] = {
    {"line_14",
     "[[drive]]\nposition = 0\nvendor = \"OTHER\"\n[[drive.fault]]\ncommand = \"inquiry\"\nfield = "
     "\"spurious_irq\"\nvalue = @SPURIOUS@\n"
     "[[drive]]\nposition = 2\n",
     0, 14},
    {"line_15",
     "[pc]\nslave_mask = 0x0F\n[[drive]]\nposition = 1\n"
     "[[drive]]\nposition = 3\nvendor = \"OTHER\"\n[[drive.fault]]\ncommand = \"inquiry\"\nfield = "
     "\"spurious_irq\"\nvalue = @SPURIOUS@\n",
     3, 15},
};

void PrintTo(const SpuriousCase &c, std::ostream *os) { *os << c.name; }

class SpuriousInterrupt : public ::testing::TestWithParam<SpuriousCase> {};

TEST_P(SpuriousInterrupt, ReachesThePreviousHandlerAndLeavesTheFlagAlone) {
  const SpuriousCase &c = GetParam();
  Workspace ws;
  std::string image = ws.example();
  // Where the laser stage waits its 10.5 s with no interrupt wait running:
  // from a run without the fault, 5 s after the service firmware's flash.
  std::string clean_machine =
      replace_all(c.machine, "field = \"spurious_irq\"\nvalue = @SPURIOUS@\n", "error = 0x50\nnth = 99\n");
  RunResult first = run_subprocess(clean_machine, {image});
  ASSERT_EQ(first.status, 0) << show_tail(first.lines, 6);
  std::string quiet = "dev" + std::to_string(c.quiet_drive) + " packet 12";
  std::optional<double> inquiry = trace_time(first.trace, quiet);
  std::optional<double> flashed = trace_time(first.trace, "flash written");
  ASSERT_TRUE(inquiry && flashed);
  double at = *flashed + 5.0;
  int ms = static_cast<int>((at - *inquiry) * 1000);

  support::TestPc pc(replace_all(c.machine, "@SPURIOUS@", std::to_string(ms)));
  // The flag as the program sees it, a little after the interrupt.
  int flag_after = -1;
  pc.clock().schedule_in(static_cast<host::Nanos>((at + 0.7) * host::kSecond), [&] { flag_after = cdrom_int_flag; });
  RunResult run = run_program(pc, {image});

  EXPECT_TRUE(tail_matches(run.lines, kSuccess)) << show_tail(run.lines, 8);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(flag_after, 0);
  std::string bios = "bios handler irq " + std::to_string(c.irq);
  std::optional<double> handled = trace_time(run.trace, bios);
  ASSERT_TRUE(handled) << "the previous handler never ran";
  EXPECT_GE(*handled, at - 0.01);
  EXPECT_LE(*handled, at + 0.6);
  if (c.irq == 14) {
    EXPECT_EQ(pc.hw().bios_disk_flag(), 0xFF);
  }
  expect_promises_kept(run, trailer_sum(ws.path() + "/" + image));
}

std::string spurious_name(const ::testing::TestParamInfo<SpuriousCase> &p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(OtherChannel, SpuriousInterrupt, ::testing::ValuesIn(kSpurious), spurious_name);

}  // namespace

std::vector<FailingUpgrade> field_upgrades() {
  std::vector<FailingUpgrade> upgrades;
  for (const FieldCase &c : field_cases()) upgrades.push_back(as_upgrade(c));
  return upgrades;
}

}  // namespace faults
