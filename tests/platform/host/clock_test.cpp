/*
 * Checks simulated time: the tick count derived from nanoseconds, callbacks scheduled on the
 * clock, the skip ahead when a program spins, and the time limit. Each test starts a clock at 0
 * and moves it by hand, so the expected times are exact.
 */
#include "platform/host/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::Clock;
using host::kMilli;
using host::kSecond;

// Ticks round down: 54'945'054 ns times 18.2 per second is just under 1 and gives 0, one
// nanosecond more gives 1, and a full second gives 18.
TEST(Clock, TicksRunAt18Point2ASecond) {
  struct Case {
    host::Nanos at;
    int32_t ticks;
  } cases[] = {
      {0, 0},
      {54'945'054, 0},
      {54'945'055, 1},
      {host::kSecond, 18},
      {10 * host::kSecond, 182},
      {3600 * host::kSecond, 65520},
      {86400 * host::kSecond, 1572480},
  };
  for (const auto &c : cases) {
    host::Clock clock;
    clock.advance_to(c.at);
    EXPECT_EQ(clock.ticks(), c.ticks) << c.at;
  }
}

TEST(Clock, NextTickIsTheFirstInstantOfTheNextTick) {
  host::Clock clock;
  for (int i = 0; i < 40; ++i) {
    auto next = clock.next_tick_at();
    auto before = clock.ticks();
    // Together the two checks catch an instant that is off by 1 ns either way.
    clock.advance_to(next - 1);
    EXPECT_EQ(clock.ticks(), before);
    clock.advance_to(next);
    EXPECT_EQ(clock.ticks(), before + 1);
  }
}

TEST(Clock, EventsFireInTimeThenSchedulingOrder) {
  host::Clock clock;
  std::vector<int> order;
  clock.schedule_in(5 * host::kMilli, [&] { order.push_back(2); });
  clock.schedule_in(1 * host::kMilli, [&] { order.push_back(1); });
  clock.schedule_in(5 * host::kMilli, [&] { order.push_back(3); });
  // Due before the 4 ms check, so a failed cancel would show there as 99.
  auto dropped = clock.schedule_in(2 * host::kMilli, [&] { order.push_back(99); });
  clock.cancel(dropped);
  clock.advance_to(4 * host::kMilli);
  EXPECT_EQ(order, (std::vector<int>{1}));
  clock.advance_to(5 * host::kMilli);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(clock.next_event_at());
}

TEST(Clock, AnEventSeesItsOwnTime) {
  host::Clock clock;
  host::Nanos seen = -1;
  clock.schedule_in(3 * host::kMilli, [&] { seen = clock.now(); });
  clock.spend(10 * host::kMilli);
  EXPECT_EQ(seen, 3 * host::kMilli);
  EXPECT_EQ(clock.now(), 10 * host::kMilli);
}

TEST(Clock, SpinningPollsSkipToTheNextEventOrTick) {
  host::Clock clock;
  bool fired = false;
  // 20 ms comes before the first tick, at about 54.9 ms, so the skip must stop at the event.
  clock.schedule_in(20 * host::kMilli, [&] { fired = true; });
  int polls = 0;
  while (!fired) {
    clock.poll();
    ++polls;
  }
  EXPECT_EQ(clock.now(), 20 * host::kMilli);
  EXPECT_EQ(polls, host::Clock::kIdlePollsBeforeSkip);

  // No event left: a spin moves a tick at a time.
  auto ticks = clock.ticks();
  for (int i = 0; i < host::Clock::kIdlePollsBeforeSkip; ++i) clock.poll();
  EXPECT_EQ(clock.ticks(), ticks + 1);
}

TEST(Clock, ActivityKeepsTheClockFromSkipping) {
  host::Clock clock;
  for (int i = 0; i < 10 * host::Clock::kIdlePollsBeforeSkip; ++i) {
    clock.poll();
    clock.activity();
  }
  EXPECT_EQ(clock.now(), 0);
}

TEST(Clock, TimeLimitEndsTheRunWhenPassed) {
  host::Clock clock({}, 2 * host::kSecond);
  // Landing exactly on the limit does not throw. The event then falls due at 3 s, past the limit,
  // so it must not run on the way to 4 s.
  clock.advance_to(2 * host::kSecond);
  bool late = false;
  clock.schedule_in(1 * host::kSecond, [&] { late = true; });
  EXPECT_THROW(clock.advance_to(4 * host::kSecond), host::TimeLimitReached);
  EXPECT_FALSE(late);
}

}  // namespace
