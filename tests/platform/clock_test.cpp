/*
 * Checks the virtual clock that simulated time runs on. Time moves when a test advances or spends
 * it, or when enough idle polls in a row make it skip ahead. Scheduled callbacks run on the way,
 * at their own times, and BIOS ticks are computed from the nanoseconds passed. A run can carry a
 * time limit, which ends it with an exception.
 */
#include "platform/host/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sim::Clock;
using sim::kMilli;
using sim::kSecond;

TEST(Clock, TicksRunAt18Point2ASecond) {
  struct Case {
    sim::Nanos at;
    // Ticks are the time multiplied by 18.2 and rounded down. One tick is 54,945,054.9 ns, so the
    // first falls at 54,945,055; one second gives 18.2, hence 18.
    int32_t ticks;
  } cases[] = {
      {0, 0},
      {54'945'054, 0},
      {54'945'055, 1},
      {kSecond, 18},
      {10 * kSecond, 182},
      {3600 * kSecond, 65520},
      {86400 * kSecond, 1572480},
  };
  for (const auto &c : cases) {
    Clock clock;
    clock.advance_to(c.at);
    EXPECT_EQ(clock.ticks(), c.ticks) << c.at;
  }
}

TEST(Clock, NextTickIsTheFirstInstantOfTheNextTick) {
  Clock clock;
  for (int i = 0; i < 40; ++i) {
    auto next = clock.next_tick_at();
    auto before = clock.ticks();
    clock.advance_to(next - 1);
    EXPECT_EQ(clock.ticks(), before);
    clock.advance_to(next);
    EXPECT_EQ(clock.ticks(), before + 1);
  }
}

TEST(Clock, EventsFireInTimeThenSchedulingOrder) {
  Clock clock;
  std::vector<int> order;
  clock.schedule_in(5 * kMilli, [&] { order.push_back(2); });
  clock.schedule_in(1 * kMilli, [&] { order.push_back(1); });
  clock.schedule_in(5 * kMilli, [&] { order.push_back(3); });
  auto dropped = clock.schedule_in(2 * kMilli, [&] { order.push_back(99); });
  clock.cancel(dropped);
  clock.advance_to(4 * kMilli);
  EXPECT_EQ(order, (std::vector<int>{1}));
  clock.advance_to(5 * kMilli);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // The cancelled event is gone from the queue, not merely silenced.
  EXPECT_FALSE(clock.next_event_at());
}

TEST(Clock, AnEventSeesItsOwnTime) {
  Clock clock;
  sim::Nanos seen = -1;
  clock.schedule_in(3 * kMilli, [&] { seen = clock.now(); });
  // One step of 10 ms crosses the event, which still sees 3 ms.
  clock.spend(10 * kMilli);
  EXPECT_EQ(seen, 3 * kMilli);
  EXPECT_EQ(clock.now(), 10 * kMilli);
}

TEST(Clock, SpinningPollsSkipToTheNextEventOrTick) {
  Clock clock;
  bool fired = false;
  clock.schedule_in(20 * kMilli, [&] { fired = true; });
  int polls = 0;
  while (!fired) {
    clock.poll();
    ++polls;
  }
  // The event at 20 ms comes before the first tick at about 55 ms, so the skip lands on it. The
  // polls before the skip cost no time.
  EXPECT_EQ(clock.now(), 20 * kMilli);
  EXPECT_EQ(polls, Clock::kIdlePollsBeforeSkip);

  // No event left: a spin moves a tick at a time.
  auto ticks = clock.ticks();
  for (int i = 0; i < Clock::kIdlePollsBeforeSkip; ++i) clock.poll();
  EXPECT_EQ(clock.ticks(), ticks + 1);
}

TEST(Clock, ActivityKeepsTheClockFromSkipping) {
  Clock clock;
  for (int i = 0; i < 10 * Clock::kIdlePollsBeforeSkip; ++i) {
    clock.poll();
    // Activity starts the idle count again, so no skip happens however many polls follow.
    clock.activity();
  }
  EXPECT_EQ(clock.now(), 0);
}

TEST(Clock, TimeLimitEndsTheRunWhenPassed) {
  Clock clock({}, 2 * kSecond);
  // Reaching the limit exactly is allowed; going past it throws, before the event due at 3 seconds
  // can run.
  clock.advance_to(2 * kSecond);
  bool late = false;
  clock.schedule_in(1 * kSecond, [&] { late = true; });
  EXPECT_THROW(clock.advance_to(4 * kSecond), sim::TimeLimitReached);
  EXPECT_FALSE(late);
}

}  // namespace
