// Bad firmware files given to the Linux program on the simulated drives:
// each refused before the drive gets its first command of the service stage.
#include <gtest/gtest.h>

#include "faults/bad_files.h"
#include "platform/sg/sg_compare.h"

namespace faults {
namespace {

class SgBadFileRun : public ::testing::TestWithParam<BadFile> {};

TEST_P(SgBadFileRun, EndsBeforeTheFirstBank) { expect_stopped_before_the_first_bank(GetParam(), kSgProgram); }

INSTANTIATE_TEST_SUITE_P(Linux, SgBadFileRun, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile> &p) { return std::string(p.param.name); });

}  // namespace
}  // namespace faults
