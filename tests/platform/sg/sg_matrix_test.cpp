// The whole upgrade and every case of the fault matrix through the Linux
// program on the simulated drive (a fake SG_IO), compared with the simulated
// PC's transcript of the same machine. The differences allowed are the ones
// the kernel's pass-through brings: it resets a drive that hangs or breaks
// the protocol and reports the command as ABORTED COMMAND, it does not look
// at the interrupt reason of a status phase, the errorcode keeps only what
// the sense data tell, and a position counts CD/DVD drives only.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "faults/fault_matrix.h"
#include "faults/fault_run.h"
#include "platform/sg/sg_compare.h"

namespace faults {
namespace {

struct SgExpectation {
  bool clean;         // the sg program's run is the fault-free one
  uint8_t errorcode;  // what it prints for a failed new-firmware bank
  // Not empty: the sg run ends with these lines and `status` instead.
  std::vector<std::string> tail = {};
  int status = 1;
};

const std::vector<std::string> kSuccess = {"New firmware upgrade successfully.", "Elapsed time spent:* sec",
                                           "Please restart your computer."};

// The kernel reports a data-out phase the drive ends early as good, with no
// residual count (libata gives none): the drive refuses the next bank as out
// of order (5/2C/00); a last bank cut short goes unseen.
SgExpectation short_bank(const CommandRow &c) {
  if (c.role == Role::service_bank)
    return c.bank == 0xFF ? SgExpectation{false, 0, {"Adjust laser command error!!"}} : SgExpectation{false, 0x50};
  if (c.bank == 0xFF) return {false, 0, kSuccess, 0};
  char text[80];
  std::snprintf(text, sizeof text, "errorcode = 50, bank_no =%xPlease restart your computer.", c.bank + 1);
  return {false, 0, {"New firmware upgrade fail.", text}};
}

// What a fault becomes behind the kernel.
SgExpectation sg_expectation(const KindRow &k, const CommandRow &c) {
  switch (k.kind) {
    case Kind::error:
    case Kind::reject:
      // The simulated drive's sense carries the key of its error register.
      return {false, static_cast<uint8_t>(k.error & 0xF0)};
    case Kind::reason:
      // A status phase's interrupt reason is not looked at.
      if (c.data == Data::none) return {true, 0};
      break;
    case Kind::ask_bytes:
      if (c.data == Data::none) return {true, 0};
      break;
    case Kind::short_data_out:
      if (c.data != Data::out) return {false, 0};
      return short_bank(c);
    case Kind::hang_busy:
    case Kind::no_interrupt: break;
  }
  // Time-out or protocol error: the kernel resets the drive, so a command
  // whose failure the program ignores leaves nothing stuck behind.
  return {c.role == Role::ignored, 0xB0};
}

// The default PC's drive is the first CD/DVD drive: position 0 on Linux.
std::vector<std::string> arguments(const CommandRow &c, const std::string &image, bool sg) {
  std::vector<std::string> args;
  if (c.port_known_run) args.push_back(sg ? "0" : "1");
  args.push_back(image);
  return args;
}

// One case on the default PC's drive with `drive_keys` added, in both runs.
void run_case(const KindRow &k, const CommandRow &c, const std::string &drive_keys) {
  Workspace ws;
  std::string image = c.port_known_run ? ws.any_drive_image() : ws.example();
  std::string fault = std::string("[[drive.fault]]\n") + c.selector + "\n" + k.toml + "\n";
  SgExpectation e = sg_expectation(k, c);

  RunResult sim = run_subprocess(default_pc_with(e.clean ? "" : fault, drive_keys), arguments(c, image, false));
  RunResult sg = run_subprocess(default_pc_with(fault, drive_keys), arguments(c, image, true), kSgProgram);
  const char *applied = k.kind == Kind::short_data_out ? "field fault" : "fault applies";
  ASSERT_FALSE(trace_time(sg.trace, applied) == std::nullopt) << "the fault never applied";
  if (!e.tail.empty()) {
    EXPECT_TRUE(tail_matches(sg.lines, e.tail)) << "sg ends:\n" << show_tail(sg.lines, 8);
    EXPECT_EQ(sg.status, e.status);
    return;
  }
  sim.lines = with_errorcode(sim.lines, k.error, e.errorcode);
  expect_same_transcript(sim, sg);
}

class SgFaultMatrix : public ::testing::TestWithParam<Case> {};

TEST_P(SgFaultMatrix, EndsAsTheSimulatedPcWithTheKernelsDifferences) {
  run_case(*GetParam().kind, *GetParam().command, "");
}

// The same on a drive that reports UNIT ATTENTION after its restarts.
class SgFaultMatrixWithUnitAttention : public ::testing::TestWithParam<Case> {};

TEST_P(SgFaultMatrixWithUnitAttention, EndsAsTheSimulatedPcWithTheKernelsDifferences) {
  run_case(*GetParam().kind, *GetParam().command, kUnitAttention);
}

std::string case_name(const ::testing::TestParamInfo<Case> &info) {
  return std::string(info.param.command->name) + "_" + info.param.kind->name;
}

INSTANTIATE_TEST_SUITE_P(AllKindsAllCommands, SgFaultMatrix, ::testing::ValuesIn(all_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(AllKindsAllCommands, SgFaultMatrixWithUnitAttention, ::testing::ValuesIn(all_cases()),
                         case_name);

// Runs without faults: the whole default upgrade, the given position, and
// machines with several drives (Linux counts only the CD/DVD drives).
struct Plain {
  const char *name;
  std::string machine;
  std::vector<std::string> sim_args, sg_args;
  std::string answers;
  uint8_t sim_error = 0, sg_error = 0;  // a new-firmware bank's errorcode, when one fails
};

std::string source_file(const std::string &relative) {
  std::ifstream in(std::string(CDRW_SOURCE_DIR) + "/" + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string bank_fault(int bank, int nth, const char *error) {
  return "[[drive.fault]]\ncommand = \"upgrade_page\"\nbank = " + std::to_string(bank) +
         "\nnth = " + std::to_string(nth) + "\nerror = " + error + "\n";
}

// The usage says what a position is on Linux in one line, where the
// register targets name the four IDE places.
std::vector<std::string> with_linux_positions(std::vector<std::string> lines) {
  for (size_t i = 0; i + 4 <= lines.size(); ++i) {
    if (lines[i].rfind("port_id  => 0, primary master.", 0) != 0) continue;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.begin() + static_cast<std::ptrdiff_t>(i) + 4);
    lines[i] = "port_id  => 0-3: the first to fourth CD/DVD drive, lsscsi -g";
    break;
  }
  return lines;
}

TEST(SgUpgrade, RunsAsOnTheSimulatedPc) {
  const std::string two_drives =
      "[[drive]]\nposition = 0\n\n[[drive]]\nposition = 3\nproduct = \"CD-R/RW 2\"\nrevision = \"1.02\"\n";
  const std::string other_drive =
      "[[drive]]\nposition = 0\ntype = \"ata\"\n\n[[drive]]\nposition = 2\nvendor = \"OTHER\"\n";
  const Plain runs[] = {
      {"default upgrade", default_pc_with(""), {"IMAGE"}, {"IMAGE"}, ""},
      {"given position", default_pc_with(""), {"1", "ANY"}, {"0", "ANY"}, ""},
      {"given position without a drive", default_pc_with(""), {"2", "ANY"}, {"1", "ANY"}, ""},
      {"two drives, the second chosen", two_drives, {"IMAGE"}, {"IMAGE"}, "1\n"},
      {"two drives, q", two_drives, {"IMAGE"}, {"IMAGE"}, "q\n"},
      {"no upgradable drive", other_drive, {"IMAGE"}, {"IMAGE"}, ""},
      {"help", default_pc_with(""), {"/?"}, {"/?"}, ""},
      {"help asked the Linux way", default_pc_with(""), {"/?"}, {"-h"}, ""},
      {"help asked the long way", default_pc_with(""), {"/?"}, {"--help"}, ""},
      // QEMU's drive as the QEMU tests describe it: a 36-byte INQUIRY, no
      // packet interrupt, the vendor page refused.
      {"QEMU's drive: not upgradable", source_file("tests/qemu/machines/detection.toml"), {"IMAGE"}, {"IMAGE"}, ""},
      {"QEMU's drive at a given position",
       source_file("tests/qemu/machines/port-known.toml"),
       {"1", "ANY"},
       {"0", "ANY"},
       ""},
      // The flash written wrong (sense key 3), in either stage.
      {"service flash wrong", default_pc_with(bank_fault(255, 1, "0x31")), {"IMAGE"}, {"IMAGE"}, ""},
      {"new bank 3 wrong", default_pc_with(bank_fault(3, 2, "0x31")), {"IMAGE"}, {"IMAGE"}, "", 0x31, 0x30},
      // UNIT ATTENTION after each restart: cleared, or twice in a row.
      {"unit attention", default_pc_with("", kUnitAttention), {"IMAGE"}, {"IMAGE"}, ""},
      {"unit attention, given position", default_pc_with("", kUnitAttention), {"1", "ANY"}, {"0", "ANY"}, ""},
      {"unit attention twice",
       default_pc_with("", "unit_attention = \"twice_after_restart\"\n"),
       {"IMAGE"},
       {"IMAGE"},
       ""},
  };
  for (const Plain &r : runs) {
    SCOPED_TRACE(r.name);
    Workspace ws;
    std::string image = ws.example(), any = ws.any_drive_image();
    auto fill = [&](std::vector<std::string> args) {
      for (std::string &a : args) a = a == "IMAGE" ? image : a == "ANY" ? any : a;
      return args;
    };
    {
      FILE *f = std::fopen("answers.txt", "w");
      std::fputs(r.answers.c_str(), f);
      std::fclose(f);
    }
    RunResult sim = run_subprocess(r.machine, fill(r.sim_args), "cdrwflash", "", "answers.txt");
    RunResult sg = run_subprocess(r.machine, fill(r.sg_args), kSgProgram, "", "answers.txt");
    // The usage text names the program.
    for (std::string &l : sg.lines)
      if (size_t at = l.find(kSgProgram); at != std::string::npos)
        l.replace(at, std::string(kSgProgram).size(), "cdrwflash");
    if (r.sim_error) sim.lines = with_errorcode(sim.lines, r.sim_error, r.sg_error);
    if (r.sim_args[0] == "/?") sim.lines = with_linux_positions(sim.lines);
    expect_same_transcript(sim, sg);
  }
}

// A drive that reports UNIT ATTENTION after its restarts, behind the
// kernel: the adapter fetches the sense of the refused command itself, the
// program still sends REQUEST SENSE and the command once more. The upgrade
// goes through; twice in a row ends at the tray out after the service
// firmware, as every run did before the program cleared it.
TEST(SgUnitAttention, ClearedOnceAsOnTheSimulatedPc) {
  struct Case {
    const char *setting;
    std::vector<std::string> tail;
    int status;
  };
  const Case cases[] = {
      {"after_restart",
       {"New firmware upgrade successfully.", "Elapsed time spent:* sec", "Please restart your computer."},
       0},
      {"twice_after_restart", {"Wait drive ready to adjust laser ok.", "tray out error!!"}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.setting);
    Workspace ws;
    std::string image = ws.example();
    RunResult sg = run_subprocess(default_pc_with("", std::string("unit_attention = \"") + c.setting + "\"\n"), {image},
                                  kSgProgram);
    EXPECT_TRUE(tail_matches(sg.lines, c.tail)) << show_tail(sg.lines, 6);
    EXPECT_EQ(sg.status, c.status);
    // The adapter's REQUEST SENSE after each refusal, the program's after
    // the first of each restart (the power-on, the service firmware).
    EXPECT_EQ(trace_lines(sg.trace, "unit attention").size(), c.status == 0 ? 2u : 4u);
    EXPECT_EQ(trace_lines(sg.trace, "REQUEST SENSE").size(), c.status == 0 ? 4u : 6u);
  }
}

}  // namespace
}  // namespace faults
