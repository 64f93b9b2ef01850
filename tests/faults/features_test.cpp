// Drives whose Features register holds a DMA bit when the program starts,
// as a BIOS or a drive with one Features and error latch leaves it: the
// program writes Features 0 with every PACKET command, so such a drive is
// found and upgraded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_run.h"

namespace faults {
namespace {

struct FeaturesCase {
  const char *name;
  const char *drive_keys;
};

const FeaturesCase kCases[] = {
    {"bios_set_the_transfer_mode", "features = 0x03\n"},
    {"one_latch_with_the_error_register", "shared_error_latch = true\n"},
    {"one_latch_holding_a_dma_bit", "shared_error_latch = true\nfeatures = 0x01\n"},
};

void PrintTo(const FeaturesCase &c, std::ostream *os) { *os << c.name; }

class FeaturesLeft : public ::testing::TestWithParam<FeaturesCase> {};

TEST_P(FeaturesLeft, TheDriveIsFoundAndUpgraded) {
  const FeaturesCase &c = GetParam();
  Workspace ws;
  std::string image = ws.example();
  support::TestPc pc(default_pc_with("", c.drive_keys));
  RunResult run = run_program(pc, {image});
  EXPECT_TRUE(tail_matches(
      run.lines, {"New firmware upgrade successfully.", "Elapsed time spent:* sec", "Please restart your computer."}))
      << show_tail(run.lines, 6);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(trace_lines(run.trace, "DMA aborted").empty());
  // Every PACKET command goes out with Features 0 written on its channel.
  std::vector<std::string> lines = trace_lines(run.trace, "");
  size_t packets = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("dev1 command A0") == std::string::npos) continue;
    ++packets;
    bool features_zero = false;
    for (size_t j = i; j-- > 0 && lines[j].find("command") == std::string::npos;)
      features_zero = features_zero || lines[j].find("out 1F1 00") != std::string::npos;
    EXPECT_TRUE(features_zero) << lines[i];
  }
  EXPECT_GT(packets, 20u);
  expect_promises_kept(run, trailer_sum(ws.path() + "/" + image));
}

std::string case_name(const ::testing::TestParamInfo<FeaturesCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Bios, FeaturesLeft, ::testing::ValuesIn(kCases), case_name);

}  // namespace
}  // namespace faults
