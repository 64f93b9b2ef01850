// Every drive misbehaviour seen in the field (the field table of the fault
// tests) through the Linux program on the simulated drive, compared with
// the simulated PC's run of the same machine. The differences allowed
// are decided in one table below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_cases.h"
#include "faults/fault_run.h"
#include "faults/field_cases.h"
#include "platform/sg/sg_compare.h"

namespace faults {

namespace {

enum class Differs {
  errorcode,  // the same lines; "errorcode = " shows what the sense data tell
  clean,      // the fault-free run: the kernel never shows the fault
  tail,       // the run ends with `tail` and `status` instead
};

struct SgDifference {
  const char *name;  // of the field case
  Differs differs;
  uint8_t sim_error = 0, sg_error = 0;
  std::vector<std::string> tail = {};
  int status = 1;
};

const std::vector<std::string> kSuccess = {"New firmware upgrade successfully.", "Elapsed time spent:* sec",
                                           "Please restart your computer."};

// Every field case not named here ends as on the simulated PC. The adapter
// waits for the channel's INTRQ with BSY clear (libata ignores an interrupt
// while the drive is busy, and completes a command whose interrupt was lost
// once the time-out's error handling finds the drive idle), so the faults
// of the interrupt line never reach it. A protocol violation in a data phase
// (a wrong interrupt reason, a block of 0 bytes, data asked for along with
// an error) ends in a reset and ABORTED COMMAND.
const SgDifference kDifferences[] = {
    {"io_in_data_out_new_bank_3", Differs::errorcode, 0x00, 0xB0},
    {"zero_block_new_bank_ff", Differs::errorcode, 0x00, 0xB0},
    // The MODE SENSE failure is ignored; the reset leaves no stuck drive.
    {"drq_with_check_mode_sense_then_bank_0", Differs::clean},
    // Good status without a residual count: the drive refuses the next bank
    // as out of order; a last bank cut short is reported as a success.
    {"short_data_out_new_bank_3_one_block_short",
     Differs::tail,
     0,
     0,
     {"New firmware upgrade fail.", "errorcode = 50, bank_no =4Please restart your computer."}},
    {"short_data_out_new_bank_ff_nothing_taken", Differs::tail, 0, 0, kSuccess, 0},
    {"irq_storm_tray_out", Differs::clean},
    {"irq_storm_service_bank_ff", Differs::clean},
    {"irq_storm_laser_status", Differs::clean},
    {"late_irq_tray_out", Differs::clean},
    {"late_irq_discovery_inquiry", Differs::clean},
    {"late_irq_inside_the_wait_laser_status", Differs::clean},
    {"late_irq_laser_status_then_end_command", Differs::clean},
};

const SgDifference *difference_of(const std::string &name) {
  for (const SgDifference &d : kDifferences)
    if (name == d.name) return &d;
  return nullptr;
}

TEST(SgFieldDifferences, NameFieldCases) {
  for (const SgDifference &d : kDifferences) {
    bool found = false;
    for (const FieldCase &c : field_cases()) found = found || std::string(c.name) == d.name;
    EXPECT_TRUE(found) << d.name << " is not a field case";
  }
}

class SgFieldMisbehaviour : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SgFieldMisbehaviour, EndsAsTheSimulatedPcWithTheKernelsDifferences) {
  const FieldCase &c = GetParam();
  const FailingUpgrade u = as_upgrade(c);
  Workspace ws;
  std::string image = ws.example();
  std::optional<std::string> fault = with_packet_ordinal(u, image);
  ASSERT_TRUE(fault) << "no packet " << u.packet_of << " in a run without the fault";
  const SgDifference *d = difference_of(c.name);
  bool clean = d && d->differs == Differs::clean;
  RunResult sim = run_subprocess(default_pc_with(clean ? "" : *fault, u.drive_keys), {image});
  RunResult sg = run_subprocess(default_pc_with(*fault, u.drive_keys), {image}, kSgProgram);
  ASSERT_FALSE(trace_time(sg.trace, "field fault") == std::nullopt) << "the field fault never applied";
  if (d && d->differs == Differs::tail) {
    EXPECT_TRUE(tail_matches(sg.lines, d->tail)) << "sg ends:\n" << show_tail(sg.lines, 8);
    EXPECT_EQ(sg.status, d->status);
    return;
  }
  if (d && d->differs == Differs::errorcode) sim.lines = with_errorcode(sim.lines, d->sim_error, d->sg_error);
  expect_same_transcript(sim, sg);
}

std::string case_name(const ::testing::TestParamInfo<FieldCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(SeenInTheField, SgFieldMisbehaviour, ::testing::ValuesIn(field_cases()), case_name);

}  // namespace
}  // namespace faults
