// Bad firmware files on the simulated PC: each refused before the drive
// gets its first command of the service stage.
#include <gtest/gtest.h>

#include "faults/bad_files.h"

namespace faults {
namespace {

class BadFileRun : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFileRun, EndsBeforeTheFirstBank) { expect_stopped_before_the_first_bank(GetParam(), "cdrwflash"); }

INSTANTIATE_TEST_SUITE_P(SimulatedPc, BadFileRun, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile> &p) { return std::string(p.param.name); });

}  // namespace
}  // namespace faults
