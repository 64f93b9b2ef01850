// The simulated PC's one virtual clock: time in nanoseconds, device events
// scheduled on it, and the pace that ties it to wall time.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace host {

using Nanos = int64_t;

constexpr Nanos kMicro = 1000;
constexpr Nanos kMilli = 1000 * kMicro;
constexpr Nanos kSecond = 1000 * kMilli;

// Wall-time pace: 0 runs as fast as possible, N runs N times real time.
struct Pace {
  double speed = 0;
  bool is_max() const { return speed <= 0; }
};

// Thrown out of the clock when the run passes CDRWFLASH_TIME_LIMIT.
struct TimeLimitReached {
  Nanos limit;
};

class Clock {
 public:
  using EventId = uint64_t;

  explicit Clock(Pace pace = {}, std::optional<Nanos> limit = std::nullopt);

  Nanos now() const { return now_; }
  // Ticks since start, 18.2 a second.
  int32_t ticks() const;
  Nanos next_tick_at() const;

  // Moves time on by the cost of one platform call, firing due events.
  void spend(Nanos cost);
  // Moves time to `until` (no earlier than now), firing due events in order.
  void advance_to(Nanos until);

  EventId schedule_in(Nanos delay, std::function<void()> action);
  void cancel(EventId id);
  std::optional<Nanos> next_event_at() const;

  // Busy-wait detection. A poll is a read that only time can change (a status
  // register, the tick count, the BIOS flag); activity is anything else.
  // After a run of polls the clock jumps to the next event or tick, so a
  // program spinning on a status never burns host time or a core.
  void poll();
  void activity() { idle_polls_ = 0; }

  // After the host blocked (the user typing an answer): paced runs go on
  // from the present instead of racing to catch up the wall time lost.
  void resync_pace();

  const Pace &pace() const { return pace_; }

  static constexpr int kIdlePollsBeforeSkip = 16;

 private:
  void fire_due();
  void keep_pace();
  void check_limit(Nanos until) const;

  Nanos now_ = 0;
  Pace pace_;
  std::optional<Nanos> limit_;
  EventId next_id_ = 1;
  // Ordered by time, then by scheduling order, so runs are deterministic.
  std::map<std::pair<Nanos, EventId>, std::function<void()>> events_;
  std::map<EventId, Nanos> when_;
  int idle_polls_ = 0;
  // Wall-time anchor for paced runs.
  int64_t wall_start_ns_ = 0;
  Nanos synced_at_ = 0;
};

}  // namespace host
