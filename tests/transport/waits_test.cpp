// The four bounded waits: their tick counts, conditions, gate and BIOS flag.
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "transport/transport_fixture.h"
#include "transport/waits.h"

namespace {

using transport_test::give_back;
using transport_test::install;
using transport_test::select_position;
using transport_test::take_over;

// Ticks from the clock read at the wait's entry to its return; the wait
// reads the clock first thing, so the tick before the call is its entry.
template <typename Wait>
int32_t ticks_of(Wait wait, int *result) {
  int32_t before = bios_ticks();
  *result = wait();
  return bios_ticks() - before;
}

TEST(Waits, TimeOutsEndAfterTheirTickCounts) {
  // A mute device shows BSY forever; an idle drive never raises DRQ or an
  // interrupt unless asked.
  struct Case {
    const char *name;
    const char *toml;
    int (*wait)();
    int32_t ticks;
  };
  const Case cases[] = {
      {"busy low", "[[drive]]\nposition = 1\ntype = \"mute\"\n", [] { return wait_for_busy_low(); }, 37},
      {"drq set", "[[drive]]\nposition = 1\n", [] { return wait_for_drq(1); }, 19},
      {"int 0.1", "[[drive]]\nposition = 1\n", [] { return wait_for_int(0.1f); }, 2},
      {"int 2.0", "[[drive]]\nposition = 1\n", [] { return wait_for_int(2.0f); }, 37},
      {"int 5.0", "[[drive]]\nposition = 1\n", [] { return wait_for_int(5.0f); }, 91},
      {"int or drq 2.0", "[[drive]]\nposition = 1\n", [] { return wait_for_int_or_drq(2.0f); }, 37},
  };
  for (const Case &c : cases) {
    support::TestPc pc(c.toml);
    save_org_mask();
    select_position(1);
    outportb(ide_drv_sel, drive_sel);  // else the empty master's floating bus answers
    int result = -1;
    EXPECT_EQ(ticks_of(c.wait, &result), c.ticks) << c.name;
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_FALSE(now_time < time_out) << c.name;
  }
}

TEST(Waits, AConditionHoldingAtEntryCostsNoTick) {
  support::TestPc pc;
  save_org_mask();
  select_position(1);
  int result = -1;
  EXPECT_EQ(ticks_of([] { return wait_for_busy_low(); }, &result), 0);
  EXPECT_EQ(result, 1);
  // Any drqbit but 1 waits for DRQ clear.
  for (uint16_t drqbit : {0, 2, 0xFFFF}) {
    EXPECT_EQ(ticks_of([drqbit] { return wait_for_drq(drqbit); }, &result), 0) << drqbit;
    EXPECT_EQ(result, 1) << drqbit;
  }
  cdrom_int_flag = 1;
  EXPECT_EQ(ticks_of([] { return wait_for_int(0.1f); }, &result), 0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(cdrom_int_flag, 0);
}

TEST(Waits, BusyLowSelectsTheDeviceFirst) {
  support::TestPc pc;
  select_position(1);
  wait_for_busy_low();
  std::vector<std::string> lines = transport_test::trace_lines(pc);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "out 1F6 B0");
}

TEST(Waits, DrqWinsOverAPendingInterruptAndLeavesItForTheNextWait) {
  support::TestPc pc;
  take_over(1);
  byte_count_save = 0;
  write_task_files();  // the drive now asks for its packet: DRQ set
  cdrom_int_flag = 1;
  EXPECT_EQ(wait_for_int_or_drq(2.0f), 2);
  EXPECT_EQ(cdrom_int_flag, 1);
  EXPECT_EQ(cdrom_int, 0);
  int result = -1;
  EXPECT_EQ(ticks_of([] { return wait_for_int(5.0f); }, &result), 0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(cdrom_int_flag, 0);
  give_back(pc);
}

TEST(Waits, InterruptDuringTheWaitIsTaken) {
  support::TestPc pc;
  take_over(1);
  byte_count_save = 0;
  // The drive interrupts for its packet while the wait runs.
  auto &drive = install(pc, 1);
  drive.on_packet_command = [](transport_test::ScriptedDrive &d) {
    d.task_file().status = 0x80;
    d.later(200 * host::kMilli, [&d] {
      d.task_file().status = 0x40;
      d.interrupt();
    });
  };
  write_task_files();
  int result = -1;
  int32_t ticks = ticks_of([] { return wait_for_int(5.0f); }, &result);
  EXPECT_EQ(result, 1);
  EXPECT_GE(ticks, 3);
  EXPECT_LE(ticks, 4);
  EXPECT_EQ(cdrom_int, 0);
  EXPECT_EQ(pc.hw().slave().imr() & 0x40, 0x40);
  give_back(pc);
}

TEST(Waits, BiosFlagStepOnThePrimaryChannelOnly) {
  struct Case {
    int position;
    uint8_t start, end;
  };
  const Case cases[] = {
      {1, 0xFF, 0x7F}, {1, 0x80, 0x80}, {1, 0x00, 0x00}, {1, 0x35, 0x35},
      {1, 0x7F, 0x7F}, {1, 0xC1, 0x41}, {2, 0xFF, 0xFF},  // the secondary channel leaves the byte alone
  };
  for (const Case &c : cases) {
    char toml[96];
    snprintf(toml, sizeof toml, "[pc]\nbios_disk_flag = 0x%02X\n[[drive]]\nposition = %d\n", c.start, c.position);
    support::TestPc pc(toml);
    save_org_mask();
    select_position(c.position);
    EXPECT_EQ(wait_for_int(0.1f), 0);
    EXPECT_EQ(pc.hw().bios_disk_flag(), c.end) << c.position << " " << int(c.start);
  }
}

TEST(Waits, ATimeOutLeavesTheGateClosedAndTheLineMasked) {
  for (int position : {1, 2}) {
    support::TestPc pc("[pc]\nslave_mask = 0x00\n[[drive]]\nposition = " + std::to_string(position) + "\n");
    take_over(position);
    outportb(ide_drv_sel, drive_sel);
    EXPECT_EQ(wait_for_int(0.1f), 0);
    EXPECT_EQ(cdrom_int, 0);
    EXPECT_EQ(pc.hw().slave().imr(), position == 1 ? 0x40 : 0x80);
    EXPECT_EQ(wait_for_int_or_drq(0.1f), 0);
    EXPECT_EQ(cdrom_int, 0);
    EXPECT_EQ(pc.hw().slave().imr(), position == 1 ? 0x40 : 0x80);
    give_back(pc);
  }
}

}  // namespace
