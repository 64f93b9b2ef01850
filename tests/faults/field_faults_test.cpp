// Drive misbehaviours seen in the field, each on the command where it
// shows: the run ends as the program's steps say for that command (or goes on where
// the engine copes), within the waits' bounds, with the PC left as found.
// Under the asan preset, receive_mem has redzones on both sides, so any
// access outside its 40960 bytes fails these tests too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_cases.h"
#include "fault_run.h"
#include "platform/sim/hardware.h"
#include "transport/interrupt_capture.h"

namespace faults {
namespace {

struct FieldCase {
  const char *name;
  const char *fault;          // [[drive.fault]] keys; @PACKET@ is the ordinal of `packet_of`
  const char *packet_of;      // trace text of the packet whose PACKET command the fault takes
  const char *drive_keys;     // more keys of the drive
  std::vector<std::string> tail;
  int status;
  double bound;               // virtual seconds from the fault to the end of the run
};

const std::vector<std::string> kSuccess = {"New firmware upgrade successfully.", "Elapsed time spent:* sec",
                                           "Please restart your computer."};
const std::vector<std::string> kNoDrive = {"No CDRW drive are detected."};
const std::vector<std::string> kTrayOut = {"tray out error!!"};
const std::vector<std::string> kLaser = {"Adjust laser command error!!"};
const std::vector<std::string> kService = {"Service firmware upgrade fail.", "Please restart your computer."};
std::vector<std::string> new_bank(const char *errorcode_line) {
  return {"New firmware upgrade fail.", std::string(errorcode_line) + "Please restart your computer."};
}

const char kTrayOutPacket[] = "packet 1B 00 00 00 02";
const char kTrayInPacket[] = "packet 1B 00 00 00 03";

const FieldCase kCases[] = {
    // The status register floating: from the command's packet the drive is
    // gone, so its interrupt never comes; a command after it meets BSY
    // (0xFF) or a DRQ that never clears (0x7F).
    {"float_ff_on_service_bank_3", "command = \"upgrade_page\"\nbank = 3\nnth = 1\nfield = \"float\"\nvalue = 0xFF", "", "", kService, 1, 1},
    {"float_7f_on_discovery_inquiry", "command = \"inquiry\"\nfield = \"float\"\nvalue = 0x7F", "", "", kNoDrive, 1, 12.5},
    {"float_ff_after_inquiry_before_tray_out", "command = \"inquiry\"\nnth = 2\nfield = \"float\"\nvalue = 0xFF", "", "", kTrayOut, 1, 8},
    {"float_7f_after_inquiry_before_tray_out", "command = \"inquiry\"\nnth = 2\nfield = \"float\"\nvalue = 0x7F", "", "", kTrayOut, 1, 8},
    {"float_ff_from_tray_in_packet_command", "packet = @PACKET@\nfield = \"float\"", kTrayInPacket, "", {"Wait drive ready to flash new firmware *tray in error!!"}, 1, 6},
    // DRQ never set for the packet: with the packet interrupt the engine
    // writes the packet into nothing and waits 5 s for the next phase;
    // without it, 2 s for DRQ.
    {"no_packet_drq_tray_out", "packet = @PACKET@\nfield = \"no_packet_drq\"", kTrayOutPacket, "", kTrayOut, 1, 5.2},
    {"no_packet_drq_tray_out_no_packet_interrupt", "packet = @PACKET@\nfield = \"no_packet_drq\"", kTrayOutPacket, "packet_interrupt = false\n", kTrayOut, 1, 2.2},
    // Wrong bits in the interrupt reason or the status of a data block.
    {"cod_in_data_discovery_inquiry", "command = \"inquiry\"\nfield = \"cod_in_data\"", "", "", kNoDrive, 1, 12.5},
    {"cod_in_data_service_bank_0", "command = \"upgrade_page\"\nbank = 0\nfield = \"cod_in_data\"", "", "", kService, 1, 1},
    {"io_in_data_out_new_bank_3", "command = \"upgrade_page\"\nbank = 3\nnth = 2\nfield = \"io_in_data_out\"", "", "", new_bank("errorcode = 0, bank_no =3"), 1, 1},
    {"drq_with_check_laser_status", "command = \"laser_status\"\nfield = \"drq_with_check\"", "", "", kLaser, 1, 16},
    {"drq_with_check_mode_sense_then_bank_0", "command = \"mode_sense\"\nfield = \"drq_with_check\"", "", "", kService, 1, 4},
    // Block sizes: none, odd, more than the count.
    {"zero_block_discovery_inquiry", "command = \"inquiry\"\nfield = \"zero_block\"", "", "", kNoDrive, 1, 12.5},
    {"zero_block_new_bank_ff", "command = \"upgrade_page\"\nbank = 255\nnth = 2\nfield = \"zero_block\"", "", "", new_bank("errorcode = 0, bank_no =ff"), 1, 1},
    {"odd_block_discovery_inquiry", "command = \"inquiry\"\nfield = \"odd_block\"", "", "", kSuccess, 0, 240},
    {"odd_block_service_bank_0", "command = \"upgrade_page\"\nbank = 0\nfield = \"odd_block\"", "", "", kSuccess, 0, 240},
    {"drq_after_end_discovery_inquiry", "command = \"inquiry\"\nfield = \"drq_after_end\"", "", "", kSuccess, 0, 240},
    {"drq_after_end_laser_status", "command = \"laser_status\"\nfield = \"drq_after_end\"\nvalue = 4", "", "", kSuccess, 0, 240},
    {"drq_after_end_service_bank_3", "command = \"upgrade_page\"\nbank = 3\nfield = \"drq_after_end\"", "", "", kService, 1, 1},
    // The data-out phase ended with good status before the whole bank went:
    // the bank failed, whatever the status says.
    {"short_data_out_service_bank_0", "command = \"upgrade_page\"\nbank = 0\nfield = \"short_data_out\"", "", "", kService, 1, 1},
    {"short_data_out_new_bank_3_one_block_short", "command = \"upgrade_page\"\nbank = 3\nnth = 2\nfield = \"short_data_out\"\nvalue = 40958", "", "", new_bank("errorcode = 0, bank_no =3"), 1, 1},
    {"short_data_out_new_bank_ff_nothing_taken", "command = \"upgrade_page\"\nbank = 255\nnth = 2\nfield = \"short_data_out\"\nvalue = 0", "", "", new_bank("errorcode = 0, bank_no =ff"), 1, 1},
    // Interrupts: a storm while the engine waits counts as the awaited
    // interrupt, whatever phase the drive is in; a late one fails its wait.
    {"irq_storm_tray_out", "command = \"tray_out\"\nfield = \"irq_storm\"", "", "", kTrayOut, 1, 6},
    {"irq_storm_service_bank_ff", "command = \"upgrade_page\"\nbank = 255\nfield = \"irq_storm\"\nvalue = 2000", "", "", kService, 1, 6},
    // A spurious interrupt while the line is masked is withdrawn by the next
    // status read before any wait unmasks it, as on the 8259A.
    {"spurious_irq_masked_line_between_laser_polls", "command = \"laser_status\"\nfield = \"spurious_irq\"\nvalue = 500", "", "", kSuccess, 0, 240},
    {"irq_storm_laser_status", "command = \"laser_status\"\nnth = 2\nfield = \"irq_storm\"\nvalue = 2000", "", "", kLaser, 1, 16},
    {"late_irq_tray_out", "command = \"tray_out\"\nfield = \"late_irq\"\nvalue = 6000", "", "", kTrayOut, 1, 5.2},
    {"late_irq_discovery_inquiry", "command = \"inquiry\"\nfield = \"late_irq\"\nvalue = 5500", "", "", kNoDrive, 1, 12.5},
    {"late_irq_inside_the_wait_laser_status", "command = \"laser_status\"\nnth = 3\nfield = \"late_irq\"\nvalue = 4000", "", "", kSuccess, 0, 240},
    {"late_irq_laser_status_then_end_command", "command = \"laser_status\"\nfield = \"late_irq\"\nvalue = 5500", "", "", kLaser, 1, 16},
};

void PrintTo(const FieldCase &c, std::ostream *os) { *os << c.name; }

class FieldMisbehaviour : public ::testing::TestWithParam<FieldCase> {};

FailingUpgrade as_upgrade(const FieldCase &c) {
  return {c.name, std::string("[[drive.fault]]\n") + c.fault + "\n", c.packet_of, c.drive_keys, false};
}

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

INSTANTIATE_TEST_SUITE_P(SeenInTheField, FieldMisbehaviour, ::testing::ValuesIn(kCases), field_case_name);

// A device 0 answering for its absent device 1 (status 0, its own
// registers): the port-known path finds no drive there within the 2 s of
// the wait for the packet's DRQ, and the search lists device 0 alone.
const char kMasterOnly[] =
    "[[drive]]\nposition = 0\n[[drive.fault]]\nfield = \"answers_for_device1\"\npacket = 1\n";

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
    {"line_14", "[[drive]]\nposition = 0\nvendor = \"OTHER\"\n[[drive.fault]]\ncommand = \"inquiry\"\nfield = \"spurious_irq\"\nvalue = @SPURIOUS@\n"
                "[[drive]]\nposition = 2\n", 0, 14},
    {"line_15", "[pc]\nslave_mask = 0x0F\n[[drive]]\nposition = 1\n"
                "[[drive]]\nposition = 3\nvendor = \"OTHER\"\n[[drive.fault]]\ncommand = \"inquiry\"\nfield = \"spurious_irq\"\nvalue = @SPURIOUS@\n", 3, 15},
};

void PrintTo(const SpuriousCase &c, std::ostream *os) { *os << c.name; }

class SpuriousInterrupt : public ::testing::TestWithParam<SpuriousCase> {};

TEST_P(SpuriousInterrupt, ReachesThePreviousHandlerAndLeavesTheFlagAlone) {
  const SpuriousCase &c = GetParam();
  Workspace ws;
  std::string image = ws.example();
  // Where the laser stage waits its 10.5 s with no interrupt wait running:
  // from a run without the fault, 5 s after the service firmware's flash.
  std::string clean_machine = replace_all(c.machine, "field = \"spurious_irq\"\nvalue = @SPURIOUS@\n", "error = 0x50\nnth = 99\n");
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
  pc.clock().schedule_in(static_cast<sim::Nanos>((at + 0.7) * sim::kSecond), [&] { flag_after = cdrom_int_flag; });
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
  for (const FieldCase &c : kCases) upgrades.push_back(as_upgrade(c));
  return upgrades;
}

}  // namespace faults
