// Every fault kind of the machine file against every command the program
// sends in one upgrade of the default PC. The cases are the product of two
// tables; what each case must end in follows from rules: which command
// failed, whether its failure is one the program reports or ignores, and
// whether the fault leaves the drive stuck so that the next command fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "faults/fault_cases.h"
#include "faults/fault_matrix.h"
#include "faults/fault_run.h"

namespace faults {
namespace {

struct Expected {
  std::vector<std::string> tail;
  int status;
  double bound;  // virtual seconds from the fault to the end of the run
};

std::vector<std::string> bank_failure(Role stage, uint8_t errorcode, int bank) {
  std::vector<std::string> lines;
  if ((errorcode & 0xF0) == 0x20) lines.push_back("The firmware received is not correct.");
  if ((errorcode & 0xF0) == 0x30) lines.push_back("The firmware written in flash memory is not correct.");
  if (stage == Role::service_bank) {
    lines.push_back("Service firmware upgrade fail.");
    lines.push_back("Please restart your computer.");
  } else {
    char text[80];
    std::snprintf(text, sizeof text, "errorcode = %x, bank_no =%xPlease restart your computer.", errorcode, bank);
    lines.push_back("New firmware upgrade fail.");
    lines.push_back(text);
  }
  return lines;
}

std::vector<std::string> failure_lines(Role role, uint8_t errorcode, int bank) {
  switch (role) {
    case Role::discovery: return {"No CDRW drive are detected."};
    case Role::port_known: return {"No CDRW detected on this port."};
    case Role::tray_out: return {"tray out error!!"};
    // The message follows the spinner of the line before it.
    case Role::tray_in: return {"Wait drive ready to flash new firmware *tray in error!!"};
    case Role::laser: return {"Adjust laser command error!!"};
    case Role::service_bank:
    case Role::new_bank: return bank_failure(role, errorcode, bank);
    case Role::ignored: break;
  }
  return {};
}

const std::vector<std::string> kSuccess = {"New firmware upgrade successfully.", "Elapsed time spent:* sec",
                                           "Please restart your computer."};

// The waits' time-outs: a command ends within 5 s of its packet (its
// interrupt wait), 2 s + 1 s more when the next one meets a stuck drive;
// a laser failure sends the end command once more; a failing last bank
// may first spend the 30 s of writing the flash.
Expected expected(const KindRow &k, const CommandRow &c) {
  // A command without data has no data block to announce a size for.
  if (k.kind == Kind::ask_bytes && c.data == Data::none) return {kSuccess, 0, 240};
  // Only a data-out phase can end short.
  if (k.kind == Kind::short_data_out && c.data != Data::out) return {kSuccess, 0, 240};
  // Faults that end a data command without taking or giving its data, or
  // keep BSY: the drive still holds DRQ (or BSY) when the next command comes.
  bool stuck =
      k.kind == Kind::hang_busy ||
      (c.data != Data::none && (k.kind == Kind::no_interrupt || k.kind == Kind::reason || k.kind == Kind::ask_bytes));
  // Only a failed status phase sets errorcode, and none fails before the
  // faulted command in these runs: a stuck drive fails the next command
  // (a bank 0 when it is one) with errorcode still 0.
  if (c.role == Role::ignored) {
    if (!stuck) return {kSuccess, 0, 240};
    return {failure_lines(c.next, 0, 0), 1, c.next == Role::laser ? 16.0 : 12.0};
  }
  double bound = c.role == Role::laser ? 16.0 : c.role == Role::discovery ? 12.5 : 6.0;
  if (c.bank == 0xFF && k.kind == Kind::error) bound = 32.0;
  return {failure_lines(c.role, k.error, c.bank), 1, bound};
}

FailingUpgrade as_upgrade(const KindRow &k, const CommandRow &c) {
  return {std::string(c.name) + "_" + k.name, std::string("[[drive.fault]]\n") + c.selector + "\n" + k.toml + "\n", "",
          "", c.port_known_run};
}

// One case on the default PC's drive with `drive_keys` added.
void run_case(const KindRow &k, const CommandRow &c, const std::string &drive_keys) {
  Workspace ws;
  std::string image = c.port_known_run ? ws.any_drive_image() : ws.example();
  support::TestPc pc(default_pc_with(as_upgrade(k, c).fault, drive_keys));
  std::vector<std::string> args;
  if (c.port_known_run) args.push_back("1");
  args.push_back(image);
  const std::string image_before = file_bytes(image), service_before = file_bytes("service.bin");
  RunResult run = run_program(pc, args);
  EXPECT_TRUE(file_bytes(image) == image_before && file_bytes("service.bin") == service_before)
      << "an image file changed";
  Expected want = expected(k, c);

  EXPECT_TRUE(tail_matches(run.lines, want.tail)) << "transcript ends:\n" << show_tail(run.lines, 8);
  EXPECT_EQ(run.status, want.status);
  std::optional<double> hit = trace_time(run.trace, k.kind == Kind::short_data_out ? "field fault" : "fault applies");
  ASSERT_TRUE(hit) << "the fault never applied";
  EXPECT_LE(run.end_seconds - *hit, want.bound)
      << "from the fault at " << *hit << " s to the end at " << run.end_seconds << " s";
  expect_promises_kept(run, trailer_sum(ws.path() + "/" + image));
  // A whole upgrade met two conditions: the search's reset's (or the
  // power-on's) and the service firmware's; the new firmware's is left.
  if (!drive_keys.empty() && run.status == 0) {
    EXPECT_EQ(trace_lines(run.trace, "unit attention").size(), 2u);
  }
}

class FaultMatrix : public ::testing::TestWithParam<Case> {};

TEST_P(FaultMatrix, EndsWithTheFailingStepsLines) { run_case(*GetParam().kind, *GetParam().command, ""); }

// The same cases on a drive that reports UNIT ATTENTION after its power-on,
// the search's reset and each flash: the program clears each and sends the
// command again, which the fault then meets as it would have; every case
// ends as on the plain drive.
class FaultMatrixWithUnitAttention : public ::testing::TestWithParam<Case> {};

TEST_P(FaultMatrixWithUnitAttention, EndsAsOnADriveWithout) {
  run_case(*GetParam().kind, *GetParam().command, kUnitAttention);
}

std::string case_name(const ::testing::TestParamInfo<Case> &info) {
  return as_upgrade(*info.param.kind, *info.param.command).name;
}

INSTANTIATE_TEST_SUITE_P(AllKindsAllCommands, FaultMatrix, ::testing::ValuesIn(all_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(AllKindsAllCommands, FaultMatrixWithUnitAttention, ::testing::ValuesIn(all_cases()),
                         case_name);

// A checksum the program finds wrong: found before anything is sent, for
// either file (the other bad files: bad_file_test.cpp).
struct Mismatch {
  const char *name;
  bool spoil_service;
};

void PrintTo(const Mismatch &m, std::ostream *os) { *os << m.name; }

class ChecksumMismatch : public ::testing::TestWithParam<Mismatch> {};

TEST_P(ChecksumMismatch, StopsBeforeTheFirstBank) {
  const Mismatch &m = GetParam();
  Workspace ws;
  std::string image = ws.example();
  if (m.spoil_service)
    ws.spoil_service();
  else
    image = ws.spoiled(image, "spoiled.bin", 4);
  support::TestPc pc(default_pc_with(""));
  RunResult run = run_program(pc, {image});
  EXPECT_TRUE(tail_matches(run.lines, {"The firmware check sum is not correct.", "New firmware upgrade fail.",
                                       "Please restart your computer."}))
      << show_tail(run.lines, 6);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(trace_lines(run.trace, " packet 55 00 2B ").empty());
  expect_promises_kept(run, trailer_sum(ws.path() + "/" + image));
}

const Mismatch kMismatches[] = {{"ServiceFirmware", true}, {"NewFirmware", false}};

INSTANTIATE_TEST_SUITE_P(BothStages, ChecksumMismatch, ::testing::ValuesIn(kMismatches),
                         [](const ::testing::TestParamInfo<Mismatch> &p) { return std::string(p.param.name); });

}  // namespace

std::vector<FailingUpgrade> matrix_upgrades() {
  std::vector<FailingUpgrade> upgrades;
  for (const Case &c : all_cases()) upgrades.push_back(as_upgrade(*c.kind, *c.command));
  return upgrades;
}

}  // namespace faults
