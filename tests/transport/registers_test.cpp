// Register addresses of a channel and the task-file step of PACKET.
#include <gtest/gtest.h>

#include "transport/transport_fixture.h"

namespace {

using transport_test::trace_lines;

// One channel's expected register addresses. The eight main registers lie at base + 0 to base + 7,
// and the two alternate ones at base + 0x206 and base + 0x207, so base 0x1F0 gives 0x3F6 and
// 0x3F7.
struct Addresses {
  uint16_t base;
  uint16_t data, error, reason, count_low, count_high, select, status, alt6, alt7;
};

TEST(Registers, AddressesFollowTheBase) {
  const Addresses cases[] = {
      {0x1F0, 0x1F0, 0x1F1, 0x1F2, 0x1F4, 0x1F5, 0x1F6, 0x1F7, 0x3F6, 0x3F7},
      {0x170, 0x170, 0x171, 0x172, 0x174, 0x175, 0x176, 0x177, 0x376, 0x377},
  };
  support::TestPc pc;
  for (const Addresses &c : cases) {
    std::string trace_before = pc.trace();
    host::Nanos before = pc.clock().now();
    set_all_port_value(c.base);
    EXPECT_EQ(ide_data_reg, c.data);
    EXPECT_EQ(ide_error, c.error);
    EXPECT_EQ(int_reason_reg, c.reason);
    EXPECT_EQ(ide_byte_cnt, c.count_low);
    EXPECT_EQ(ide_byte_cnt_hi, c.count_high);
    EXPECT_EQ(ide_drv_sel, c.select);
    EXPECT_EQ(ide_status, c.status);
    EXPECT_EQ(ide_alt_6, c.alt6);
    EXPECT_EQ(ide_alt_7, c.alt7);
    // No port was touched.
    EXPECT_EQ(pc.clock().now(), before);
    EXPECT_EQ(pc.trace(), trace_before);
  }
}

TEST(Registers, TaskFileStepClearsNienThenWritesFiveRegistersFeaturesZeroCommandLast) {
  struct Case {
    uint32_t count;
    const char *low, *high;
    uint16_t limit;
  };
  const Case cases[] = {
      {40960, "00", "A0", 0xA000},
      {4, "04", "00", 4},
      {0x10026, "26", "00", 0x26},  // only the low 16 bits reach the drive
  };
  for (const Case &c : cases) {
    support::TestPc pc;  // the drive on primary slave
    transport_test::select_position(1);
    byte_count_save = c.count;
    size_t from = trace_lines(pc).size();
    write_task_files();
    std::vector<std::string> lines = trace_lines(pc);
    std::vector<std::string> writes(lines.begin() + static_cast<long>(from), lines.end());
    ASSERT_GE(writes.size(), 6u);
    EXPECT_EQ(writes[0], "out 3F6 08");  // device control: nIEN and SRST clear
    EXPECT_EQ(writes[1], "out 1F1 00");  // Features: no DMA, no overlap
    EXPECT_EQ(writes[2], std::string("out 1F4 ") + c.low);
    EXPECT_EQ(writes[3], std::string("out 1F5 ") + c.high);
    EXPECT_EQ(writes[4], "out 1F6 B0");
    EXPECT_EQ(writes[5], "dev1 command A0");
    for (size_t i = 6; i < writes.size(); i++) EXPECT_EQ(writes[i].rfind("out ", 0), std::string::npos) << writes[i];
    auto *drive = dynamic_cast<sim::AtapiDevice *>(pc.hw().device(1));
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->byte_count_limit(), c.limit);
    EXPECT_EQ(drive->features(), 0);
    EXPECT_EQ(ide_io_buffer[7], 0xA0);
    EXPECT_EQ(ide_io_buffer[0] | ide_io_buffer[1] | ide_io_buffer[2] | ide_io_buffer[3], 0);
  }
}

}  // namespace
