// Ctrl-C, kill, a closed ssh session or Ctrl-\ during a run of cdrwflash-sg
// (the fake bus raises the signal while a chosen command runs): before the
// first bank the run ends with one line and status 1 and no bank goes out;
// once the download has begun the signal is held, the operator is told once
// on standard error, and the run ends as the simulated PC's, transcript and
// status alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "faults/fault_run.h"
#include "platform/sg/sg_compare.h"

namespace faults {
namespace {

struct SignalCase {
  const char *name;
  const char *signals;  // CDRWFLASH_FAKE_SIGNAL: "SIGNAL OPCODE N,..."
  const char *first;    // the signal the run reports
  bool before_download;
};

const SignalCase kCases[] = {
    {"sigint_while_looking_for_drives", "2 0x12 1", "SIGINT", true},
    // The last command before the first bank: the bank is not sent.
    {"sigterm_at_the_mode_sense_before_the_first_bank", "15 0x5A 1", "SIGTERM", true},
    {"sighup_at_the_first_bank", "1 0x55 1", "SIGHUP", false},
    {"sigint_then_sigterm_during_the_service_download", "2 0x55 3,15 0x55 5", "SIGINT", false},
    {"sigquit_at_the_laser_adjustment", "3 0x66 2", "SIGQUIT", false},
    {"sigterm_then_sigint_during_the_new_download", "15 0x55 10,2 0x55 12", "SIGTERM", false},
};

void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class HeldOnceTheDownloadBegins : public ::testing::TestWithParam<SignalCase> {};

TEST_P(HeldOnceTheDownloadBegins, EndsCleanlyBeforeOrFinishesTheUpgrade) {
  const SignalCase &c = GetParam();
  Workspace ws;
  std::string image = ws.example();
  std::filesystem::create_directories("block/sr0");
  std::ofstream("block/sr0/events_poll_msecs") << "2000\n";
  RunResult sg = run_subprocess(default_pc_with(""), {image}, kSgProgram,
                                std::string("CDRWFLASH_FAKE_BLOCK=block CDRWFLASH_FAKE_SIGNAL='") + c.signals + "'");
  // The media polling is back however the run ended.
  std::string polling;
  std::ifstream("block/sr0/events_poll_msecs") >> polling;
  EXPECT_EQ(polling, "2000");
  const std::string bank = "packet 55 00 2B";
  if (c.before_download) {
    std::string line = std::string("Interrupted (") + c.first + "): the run ends before any firmware was sent.";
    EXPECT_TRUE(tail_matches(sg.lines, {line})) << show_tail(sg.lines, 6);
    EXPECT_EQ(sg.status, 1);
    EXPECT_EQ(sg.trace.find(bank), std::string::npos) << "a bank went out";
    EXPECT_EQ(sg.errors, "");
    return;
  }
  RunResult sim = run_subprocess(default_pc_with(""), {image});
  expect_same_transcript(sim, sg);
  EXPECT_TRUE(tail_matches(
      sg.lines, {"New firmware upgrade successfully.", "Elapsed time spent:* sec", "Please restart your computer."}));
  EXPECT_EQ(sg.status, 0);
  std::string told = std::string("cdrwflash-sg: ") + c.first + " held: a firmware download is under way";
  EXPECT_EQ(count_of(sg.errors, told), 1u) << sg.errors;
  EXPECT_EQ(count_of(sg.errors, "\n"), 1u) << "told more than once:\n" << sg.errors;
}

std::string case_name(const ::testing::TestParamInfo<SignalCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Signals, HeldOnceTheDownloadBegins, ::testing::ValuesIn(kCases), case_name);

// Ctrl-Z, and a background job's read or write of the terminal, once the
// download has begun: the run does not stop (a stopped run would leave the
// drive waiting), and ends as the simulated PC's, with nothing to tell.
TEST(Signals, JobControlStopsAreIgnoredOnceTheDownloadBegins) {
  Workspace ws;
  std::string image = ws.example();
  RunResult sim = run_subprocess(default_pc_with(""), {image});
  RunResult sg = run_subprocess(default_pc_with(""), {image}, kSgProgram,
                                "CDRWFLASH_FAKE_SIGNAL='20 0x55 1,21 0x66 2,22 0x55 9,20 0x55 14'");
  expect_same_transcript(sim, sg);
  EXPECT_EQ(sg.status, 0);
  EXPECT_EQ(sg.errors, "");
}

}  // namespace
}  // namespace faults
