// The fine tick clock on the PIT's channel 0 (platform/x86/pit.h), shared by
// the bare PC and the DOS program, against a channel 0 counted here the way
// an 8254 counts in modes 2 and 3.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/x86/pit.h"

namespace {

constexpr uint32_t kTick = pit::kClocksPerTick;

TEST(Pit, WhereACountStandsInItsTick) {
  struct Case {
    uint8_t status;
    uint16_t count;
    uint32_t into;
  } cases[] = {
      // Mode 2: down by one a clock.
      {0x34, 0, 0},
      {0x34, 0xFFFF, 1},
      {0x34, 1, kTick - 1},
      {0xB4, 0x8000, 0x8000},
      // Mode 3: down by two, output high in the first half, low in the second.
      {0xB6, 0, 0},
      {0xB6, 0xFFFE, 1},
      {0xB6, 2, kTick / 2 - 1},
      {0x36, 0, kTick / 2},
      {0x36, 0x8000, kTick / 2 + 0x4000},
      {0x36, 2, kTick - 1},
      // Mode 7 is mode 3.
      {0x3E, 0x8000, kTick / 2 + 0x4000},
  };
  for (const Case &c : cases)
    EXPECT_EQ(pit::clocks_into_tick(c.status, c.count), c.into) << std::hex << int(c.status) << " " << c.count;

  for (uint8_t status : {0x34, 0x36, 0xB6, 0x3C, 0x3E}) EXPECT_TRUE(pit::counts_ticks(status)) << int(status);
  // Modes 0, 1, 4, 5 and a channel read a byte at a time say nothing about the tick.
  for (uint8_t status : {0x30, 0x32, 0x38, 0x3A, 0x16, 0x26, 0x04})
    EXPECT_FALSE(pit::counts_ticks(status)) << int(status);
}

TEST(Pit, MillisecondsAsInputClocksRoundedUp) {
  struct Case {
    uint32_t ms;
    uint64_t clocks;
  } cases[] = {{0, 0}, {1, 1194}, {5, 5966}, {100, 119319}, {1000, 1193182}, {65535, 78195183}};
  for (const Case &c : cases) EXPECT_EQ(pit::clocks_for_ms(c.ms), c.clocks) << c.ms;
}

TEST(Pit, ATickWhoseInterruptIsPendingCountsAndTheClockNeverFalls) {
  pit::FineClock clock;
  EXPECT_EQ(clock.now({5, 0x36, 0x8000, false}), 5 * kTick + kTick / 2 + 0x4000);
  // The counter began tick 6, the BIOS has not counted it yet.
  EXPECT_EQ(clock.now({5, 0xB6, 0xFFF0, true}), 6 * kTick + 8);
  // Pending late in a tick is the tick itself, not one more.
  EXPECT_EQ(clock.now({6, 0x36, 0x1000, true}), 6 * kTick + kTick - 0x800);
  // A reading from before the last (no tick count yet for a new count): held.
  EXPECT_EQ(clock.now({6, 0xB6, 0xFFF0, false}), 6 * kTick + kTick - 0x800);
  EXPECT_EQ(clock.now({7, 0xB6, 0xFFF0, false}), 7 * kTick + 8);
}

// Channel 0 at divisor 65536 as time passes: each reading costs `read_cost`
// clocks, and the BIOS takes a tick's IRQ 0 `irq_lag` clocks after it rises.
struct Channel0 {
  int mode;
  uint64_t irq_lag;
  uint64_t read_cost;
  uint64_t time;  // input clocks since tick 0 began
  uint64_t halted = 0;

  pit::Reading read() {
    uint64_t tick = time / kTick, into = time % kTick;
    bool pending = tick > 0 && into < irq_lag;
    pit::Reading r{static_cast<uint32_t>(pending ? tick - 1 : tick), 0, 0, pending};
    if (mode == 3) {
      bool high = into < kTick / 2;
      r.status = high ? 0xB6 : 0x36;
      r.count = static_cast<uint16_t>(kTick - 2 * (into % (kTick / 2)));
    } else {
      r.status = 0x34;
      r.count = static_cast<uint16_t>(kTick - into);
    }
    time += read_cost;
    return r;
  }
  // Woken by the next tick's interrupt.
  void halt() {
    uint64_t next = (time / kTick + 1) * kTick + irq_lag;
    if (time % kTick < irq_lag) next = time - time % kTick + irq_lag;
    halted += next - time;
    time = next;
  }
};

TEST(Pit, AWaitEndsWithinAMillisecondPastTheTimeAskedAndHaltsThroughWholeTicks) {
  constexpr uint64_t kMs = 1193;
  for (int mode : {2, 3})
    for (uint64_t lag : {0u, 40u, 3000u})
      for (uint64_t start : {0u, 1u, 30u, 32767u, 32768u, 40000u, 65535u, 3 * kTick + 100})
        for (uint32_t ms : {0u, 1u, 10u, 54u, 55u, 56u, 100u, 1000u}) {
          Channel0 ch{mode, lag, 25, start + 7 * kTick};
          pit::FineClock clock;
          clock.now(ch.read());  // the clock has run before
          uint64_t begun = ch.time;
          pit::wait(
              pit::clocks_for_ms(ms), [&] { return clock.now(ch.read()); }, [&] { ch.halt(); }, [] {});
          uint64_t waited = ch.time - begun;
          std::string where = "mode " + std::to_string(mode) + " lag " + std::to_string(lag) + " start " +
                              std::to_string(start) + " ms " + std::to_string(ms);
          EXPECT_GE(waited * 1000, uint64_t{ms} * 1193182) << where;
          EXPECT_LE(waited, pit::clocks_for_ms(ms) + kMs) << where;
          // All but the last tick or two asleep.
          if (pit::clocks_for_ms(ms) > 2 * kTick + 8192) {
            EXPECT_GE(ch.halted + 2 * kTick + 8192, waited) << where;
          }
        }
}

}  // namespace
