// The program's clock from the BIOS's tick count, which midnight sets back.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/msdos/ticks.h"

namespace {

TEST(DosTicks, CountFromStartAndNeverFallAcrossMidnight) {
  constexpr uint32_t kDay = msdos::TickCounter::kTicksPerDay;
  struct Case {
    uint32_t start;
    std::vector<uint32_t> raw;
    std::vector<int32_t> ticks;
  } cases[] = {
      {100, {100, 101, 101, 150}, {0, 1, 1, 50}},
      // Midnight between two reads: the count goes on.
      {kDay - 2, {kDay - 1, 0, 1, 37}, {1, 2, 3, 39}},
      // Two midnights in one run.
      {kDay - 1, {3, kDay - 1, 2}, {4, kDay, kDay + 3}},
  };
  for (const Case &c : cases) {
    msdos::TickCounter counter;
    counter.start(c.start);
    std::vector<int32_t> got;
    for (uint32_t raw : c.raw) got.push_back(counter.since_start(raw));
    EXPECT_EQ(got, c.ticks) << "start " << c.start;
  }
}

}  // namespace
