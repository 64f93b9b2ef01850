// A position given on the command line that holds an ATA disk: the disk
// refuses the PACKET command, interrupting with ERR, while its sector count
// (the interrupt reason of an ATAPI device) reads 1 as a reset left it. The
// command fails there: no packet words go to a data port without DRQ, and
// no wait runs for a phase that never comes.
#include <gtest/gtest.h>

#include <string>

#include "faults/fault_run.h"
#include "platform/sim/hardware.h"

namespace faults {
namespace {

TEST(RefusedPacket, ADiskOnThePortKnownPathFailsAtOnce) {
  Workspace ws;
  std::string image = ws.any_drive_image();
  support::TestPc pc(default_pc_with(""));
  ASSERT_EQ(pc.hw().device(0)->regs().sector_count, 1);
  RunResult run = run_program(pc, {"0", image});
  EXPECT_TRUE(tail_matches(run.lines, {"Port known!!", "No CDRW detected on this port."})) << show_tail(run.lines, 4);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(trace_lines(run.trace, "dev0 command A0").size(), 1u);
  EXPECT_EQ(pc.hw().device(0)->ignored().data_writes, 0u);
  EXPECT_LT(run.end_seconds, 0.2);
  expect_promises_kept(run, trailer_sum(ws.path() + "/" + image));
}

}  // namespace
}  // namespace faults
