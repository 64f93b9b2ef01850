// The way back from every failed upgrade of the fault tests: the failing run
// on a drive that keeps its firmware in a state file, then the second run
// an operator is sent to by what the screen showed (the same command, or
// recovery.bin once the power line was shown), on the same drive without
// the fault. Each must leave the drive on the new firmware. On the way, the
// drive's state after the failure is checked against what a drive of this
// kind does: a download that stops before the last bank changes nothing, a
// last bank the drive refused keeps the old firmware, and one it took is
// written to flash to the end.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "faults/fault_cases.h"
#include "faults/fault_run.h"
#include "platform/drives/atapi_firmware.h"

namespace faults {

void PrintTo(const FailingUpgrade &u, std::ostream *os) { *os << u.name; }

namespace {

// Printed before the service firmware's last bank: from here on the drive
// may run the service firmware, which refuses the default image: the way
// back is recovery.bin.
const char kPowerLine[] = "Please don't turn off the power.";
const char kRefused[] = "This firmware version can not be updated.";
const std::vector<std::string> kSuccess = {"New firmware upgrade successfully.", "Elapsed time spent:* sec",
                                           "Please restart your computer."};

std::vector<FailingUpgrade> all_upgrades() {
  std::vector<FailingUpgrade> all = matrix_upgrades();
  for (FailingUpgrade &u : field_upgrades()) {
    u.name = "field_" + u.name;
    all.push_back(std::move(u));
  }
  return all;
}

// The revision in a firmware file's identity record.
std::string revision_in(const std::string &path) { return file_bytes(path).substr(41, 4); }

std::string state_of(sim::FirmwareRole role, const std::string &revision) {
  return sim::Firmware::state_text(role, revision);
}

bool holds(const RunResult &run, const std::string &line) {
  for (const std::string &l : run.lines)
    if (l.find(line) != std::string::npos) return true;
  return false;
}

// The failing run of `u` (with `spoiled_image`, an image whose checksum the
// program finds wrong), then the second run the screen calls for (for the
// damaged image, with a good copy of it).
void recover(const FailingUpgrade &u, bool spoiled_image = false) {
  Workspace ws;
  const std::string image = u.port_known_run ? ws.any_drive_image()
                            : spoiled_image  ? ws.spoiled(ws.example(), "spoiled.bin", 4)
                                             : ws.example();
  const std::string recovery = ws.recovery();
  const std::string state = ws.path() + "/drive.state";
  const std::string as_it_was = state_of(sim::FirmwareRole::normal, "1.00");
  std::ofstream(state, std::ios::binary) << as_it_was;
  const std::string drive = u.drive_keys + "state = \"" + state + "\"\n";
  std::vector<std::string> args;
  if (u.port_known_run) args.push_back("1");

  const std::optional<std::string> fault = with_packet_ordinal(u, image);
  ASSERT_TRUE(fault) << "no packet " << u.packet_of << " in a run without the fault";
  const std::string image_before = file_bytes(image), service_before = file_bytes("service.bin");
  RunResult failed;
  {
    support::TestPc pc(default_pc_with(*fault, drive));
    std::vector<std::string> first = args;
    first.push_back(image);
    failed = run_program(pc, first);
  }  // the PC is gone: a flash still under way is finished
  EXPECT_TRUE(file_bytes(image) == image_before && file_bytes("service.bin") == service_before)
      << "an image file changed";
  if (failed.status == 0) {
    // A fault the program copes with: the upgrade went through.
    EXPECT_TRUE(tail_matches(failed.lines, kSuccess)) << show_tail(failed.lines, 6);
    EXPECT_EQ(file_bytes(state), state_of(sim::FirmwareRole::normal, revision_in(image)));
    std::cout << "[ recovery ] " << u.name << ": no failure\n";
    return;
  }
  ASSERT_EQ(failed.status, 1) << show_tail(failed.lines, 6);

  // What the drive runs now: the firmware whose last bank it took last.
  const size_t last_banks = trace_lines(failed.trace, "dev1 bank FF taken").size();
  ASSERT_LE(last_banks, 2u);
  const std::string left = file_bytes(state);
  const bool on_service = last_banks == 1;
  EXPECT_EQ(left, last_banks == 0 ? as_it_was
                  : on_service    ? state_of(sim::FirmwareRole::service, revision_in("service.bin"))
                                  : state_of(sim::FirmwareRole::normal, revision_in(image)));
  // The screen tells the two cases apart: without the power line the drive
  // is as it was.
  const bool power_line = holds(failed, kPowerLine);
  EXPECT_TRUE(power_line || last_banks == 0) << "the drive changed before the power line";

  const std::string machine = default_pc_with("", drive);
  if (on_service && file_bytes(image).substr(4, 4) != "    ") {
    // The plain second run is what the drive now refuses (an image for
    // every drive would do as recovery.bin does).
    std::vector<std::string> plain = args;
    plain.push_back(image);
    RunResult refused = run_subprocess(machine, plain);
    EXPECT_TRUE(tail_matches(refused.lines, {kRefused})) << show_tail(refused.lines, 4);
    EXPECT_EQ(file_bytes(state), left);
  }
  std::vector<std::string> second = args;
  // A damaged image: a good copy of it.
  second.push_back(power_line ? recovery : spoiled_image ? ws.example() : image);
  RunResult again = run_subprocess(machine, second);
  EXPECT_TRUE(tail_matches(again.lines, kSuccess)) << "second run ends:\n" << show_tail(again.lines, 8);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(file_bytes(state), state_of(sim::FirmwareRole::normal, revision_in(second.back())));
  EXPECT_TRUE(file_bytes(image) == image_before && file_bytes("service.bin") == service_before)
      << "an image file changed";
  std::cout << "[ recovery ] " << u.name << ": the drive "
            << (last_banks == 0 ? "as it was"
                : on_service    ? "on the service firmware"
                                : "on the new firmware")
            << ", second run " << (power_line ? "recovery.bin" : "plain") << "\n";
}

class Recovery : public ::testing::TestWithParam<FailingUpgrade> {};

TEST_P(Recovery, TheSecondRunForWhatTheScreenShowedBringsTheNewFirmware) { recover(GetParam()); }

std::string case_name(const ::testing::TestParamInfo<FailingUpgrade> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(EveryFailingUpgrade, Recovery, ::testing::ValuesIn(all_upgrades()), case_name);

// Each again on a drive that reports UNIT ATTENTION after its power-on, the
// search's reset and each flash, in both runs: the way back is the same.
std::vector<FailingUpgrade> with_unit_attention(std::vector<FailingUpgrade> upgrades) {
  for (FailingUpgrade &u : upgrades) u.drive_keys += kUnitAttention;
  return upgrades;
}

INSTANTIATE_TEST_SUITE_P(EveryFailingUpgradeWithUnitAttention, Recovery,
                         ::testing::ValuesIn(with_unit_attention(all_upgrades())), case_name);

// Failures that no command's fault makes, from drive keys that hold for the
// failing run only: a flash that outlasts the program's 50 s wait for the
// last bank's status (the drive goes on writing it), and a laser that fails
// its three adjustments.
const FailingUpgrade kDriveFailures[] = {
    {"flash_longer_than_the_wait", "flash_ms = 60000\n", "", "", false},
    {"laser_fails_three_times", "laser = [ { seconds = 5, result = \"fail\" } ]\n", "", "", false},
    {"laser_fails_three_times_position_given", "laser = [ { seconds = 5, result = \"fail\" } ]\n", "", "", true},
    // UNIT ATTENTION twice in a row after the service firmware: the tray
    // out is refused again after REQUEST SENSE, the drive stays on it.
    {"unit_attention_twice", "unit_attention = \"twice_after_restart\"\n", "", "", false},
};

INSTANTIATE_TEST_SUITE_P(DriveFailures, Recovery, ::testing::ValuesIn(kDriveFailures), case_name);

// An image whose checksum is wrong is refused before anything is sent: the
// drive keeps its firmware, and a good copy of the image upgrades it.
TEST(RecoveryFromABadImage, TheRecoveryImageBringsTheNewFirmware) {
  recover({"new_firmware_checksum_mismatch", "", "", "", false}, true);
}

}  // namespace
}  // namespace faults
