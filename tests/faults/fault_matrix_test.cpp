// Every fault kind of the machine file against every command the program
// sends in one upgrade of the default PC. The cases are the product of two
// tables; what each case must end in follows from rules: which command
// failed, whether its failure is one the program reports or ignores, and
// whether the fault leaves the drive stuck so that the next command fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fault_run.h"

namespace faults {
namespace {

enum class Kind { error, reject, hang_busy, no_interrupt, reason, ask_bytes, short_data_out };

struct KindRow {
  Kind kind;
  const char *name;
  const char *toml;
  uint8_t error;  // what the drive's error register shows at a failed status phase
};

// The values: an error whose sense key the download stages decode (2), and a
// refusal with sense key 5, which they do not.
const KindRow kKinds[] = {
    {Kind::error, "error", "error = 0x24", 0x24},
    {Kind::reject, "reject", "reject = 0x50", 0x50},
    {Kind::hang_busy, "hang_busy", "hang = \"busy\"", 0},
    {Kind::no_interrupt, "no_interrupt", "hang = \"no_interrupt\"", 0},
    {Kind::reason, "reason", "reason = 1", 0},
    {Kind::ask_bytes, "ask_bytes", "ask_bytes = 65534", 0},
    // A field fault: the data-out phase ends with good status after 512 bytes.
    {Kind::short_data_out, "short_data_out", "field = \"short_data_out\"", 0},
};

enum class Data { none, in, out };

// How the program answers a failure of the command.
enum class Role {
  discovery,     // the drive is not listed
  port_known,    // "No CDRW detected on this port."
  ignored,       // result not looked at: the run goes on to `next`
  tray_out,
  tray_in,
  laser,         // adj_error
  service_bank,
  new_bank,
};

struct CommandRow {
  const char *name;
  const char *selector;  // the fault's selector keys
  Data data;
  Role role;
  Role next;             // ignored commands: the command after it, should it fail
  int bank;              // banks: the wire bank number
  bool port_known_run;   // run as `cdrwflash 1 IMAGE` with an image for any drive
};

const CommandRow kCommands[] = {
    {"inquiry_discovery",     "command = \"inquiry\"\nnth = 1",    Data::in,   Role::discovery,    Role::ignored,      0, false},
    {"inquiry_port_known",    "command = \"inquiry\"\nnth = 1",    Data::in,   Role::port_known,   Role::ignored,      0, true},
    {"inquiry_before_tray_out", "command = \"inquiry\"\nnth = 2",  Data::in,   Role::ignored,      Role::tray_out,     0, false},
    {"inquiry_before_laser",  "command = \"inquiry\"\nnth = 3",    Data::in,   Role::ignored,      Role::laser,        0, false},
    {"inquiry_before_tray_in", "command = \"inquiry\"\nnth = 4",   Data::in,   Role::ignored,      Role::tray_in,      0, false},
    {"inquiry_new_stage",     "command = \"inquiry\"\nnth = 5",    Data::in,   Role::ignored,      Role::new_bank,     0, false},
    {"mode_sense_service",    "command = \"mode_sense\"\nnth = 1", Data::in,   Role::ignored,      Role::service_bank, 0, false},
    {"mode_sense_new",        "command = \"mode_sense\"\nnth = 2", Data::in,   Role::ignored,      Role::new_bank,     0, false},
    {"tray_out",              "command = \"tray_out\"",            Data::none, Role::tray_out,     Role::ignored,      0, false},
    {"tray_in",               "command = \"tray_in\"",             Data::none, Role::tray_in,      Role::ignored,      0, false},
    {"laser_start",           "command = \"laser_start\"",         Data::none, Role::laser,        Role::ignored,      0, false},
    {"laser_status",          "command = \"laser_status\"",        Data::in,   Role::laser,        Role::ignored,      0, false},
    {"laser_end",             "command = \"laser_end\"",           Data::none, Role::laser,        Role::ignored,      0, false},
    {"service_bank_0",        "command = \"upgrade_page\"\nbank = 0\nnth = 1",   Data::out, Role::service_bank, Role::ignored, 0x00, false},
    {"service_bank_3",        "command = \"upgrade_page\"\nbank = 3\nnth = 1",   Data::out, Role::service_bank, Role::ignored, 0x03, false},
    {"service_bank_ff",       "command = \"upgrade_page\"\nbank = 255\nnth = 1", Data::out, Role::service_bank, Role::ignored, 0xFF, false},
    {"new_bank_0",            "command = \"upgrade_page\"\nbank = 0\nnth = 2",   Data::out, Role::new_bank,     Role::ignored, 0x00, false},
    {"new_bank_3",            "command = \"upgrade_page\"\nbank = 3\nnth = 2",   Data::out, Role::new_bank,     Role::ignored, 0x03, false},
    {"new_bank_ff",           "command = \"upgrade_page\"\nbank = 255\nnth = 2", Data::out, Role::new_bank,     Role::ignored, 0xFF, false},
};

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

// The Parts' time-outs: a command ends within 5 s of its packet (its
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
  bool stuck = k.kind == Kind::hang_busy || (c.data != Data::none && (k.kind == Kind::no_interrupt ||
                                                                      k.kind == Kind::reason ||
                                                                      k.kind == Kind::ask_bytes));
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

struct Case {
  const KindRow *kind;
  const CommandRow *command;
};

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (const CommandRow &c : kCommands)
    for (const KindRow &k : kKinds) cases.push_back({&k, &c});
  return cases;
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.command->name << " with " << c.kind->name; }

class FaultMatrix : public ::testing::TestWithParam<Case> {};

TEST_P(FaultMatrix, EndsAsThePartsSay) {
  const KindRow &k = *GetParam().kind;
  const CommandRow &c = *GetParam().command;
  Workspace ws;
  std::string image = c.port_known_run ? ws.any_drive_image() : ws.example();
  std::string fault = std::string("[[drive.fault]]\n") + c.selector + "\n" + k.toml + "\n";
  support::TestPc pc(default_pc_with(fault));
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
  std::optional<double> hit =
      trace_time(run.trace, k.kind == Kind::short_data_out ? "field fault" : "fault applies");
  ASSERT_TRUE(hit) << "the fault never applied";
  EXPECT_LE(run.end_seconds - *hit, want.bound) << "from the fault at " << *hit << " s to the end at "
                                                 << run.end_seconds << " s";
  expect_promises_kept(run, trailer_sum(ws.path() + "/" + image));
}

std::string case_name(const ::testing::TestParamInfo<Case> &info) {
  return std::string(info.param.command->name) + "_" + info.param.kind->name;
}

INSTANTIATE_TEST_SUITE_P(AllKindsAllCommands, FaultMatrix, ::testing::ValuesIn(all_cases()), case_name);

// A checksum the program finds wrong before the last bank: six banks sent,
// never the seventh, in either stage.
TEST(ChecksumMismatch, ServiceFirmwareStopsBeforeTheLastBank) {
  Workspace ws;
  std::string image = ws.example();
  ws.spoil_service();
  support::TestPc pc(default_pc_with(""));
  RunResult run = run_program(pc, {image});
  EXPECT_TRUE(tail_matches(run.lines, {"The firmware check sum is not correct.", "New firmware upgrade fail.",
                                       "Please restart your computer."}))
      << show_tail(run.lines, 6);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(trace_lines(run.trace, " packet 55 00 2B ").size(), 6u);
  expect_promises_kept(run, trailer_sum(ws.path() + "/" + image));
}

TEST(ChecksumMismatch, NewFirmwareStopsBeforeTheLastBank) {
  Workspace ws;
  std::string image = ws.spoiled(ws.example(), "spoiled.bin", 4);
  support::TestPc pc(default_pc_with(""));
  RunResult run = run_program(pc, {image});
  EXPECT_TRUE(tail_matches(run.lines, {"The firmware check sum is not correct.", "New firmware upgrade fail.",
                                       "Please restart your computer."}))
      << show_tail(run.lines, 6);
  EXPECT_EQ(run.status, 1);
  // Seven for the service firmware, six for the new one.
  EXPECT_EQ(trace_lines(run.trace, " packet 55 00 2B ").size(), 13u);
  expect_promises_kept(run, trailer_sum(ws.path() + "/" + image));
}

}  // namespace
}  // namespace faults
