/*
 * Keeps virtual time and runs scheduled actions as it reaches their moments. Time moves only in
 * advance_to(), which spend() and poll() go through, so events, the limit and the pacing apply to
 * every move. events_ holds the actions in firing order and when_ finds an event's time from its
 * id, so the two must change together.
 */
#include "platform/host/clock.h"

#include <chrono>
#include <thread>

namespace host {

namespace {

int64_t wall_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// 18.2 ticks a second: tick n starts at n * 10^10 / 182 ns.
constexpr Nanos tick_start(int64_t n) { return (n * 10'000'000'000LL + 181) / 182; }

}  // namespace

Clock::Clock(Pace pace, std::optional<Nanos> limit) : pace_(pace), limit_(limit), wall_start_ns_(wall_ns()) {}

int32_t Clock::ticks() const { return static_cast<int32_t>(now_ * 182 / 10'000'000'000LL); }

// tick_start rounds up so that ticks() already counts the new tick at this time: tick 1 starts at
// 54945055 ns, and one nanosecond earlier ticks() still gives 0.
Nanos Clock::next_tick_at() const { return tick_start(static_cast<int64_t>(ticks()) + 1); }

void Clock::spend(Nanos cost) { advance_to(now_ + cost); }

void Clock::check_limit(Nanos until) const {
  if (limit_ && until > *limit_) throw TimeLimitReached{*limit_};
}

void Clock::advance_to(Nanos until) {
  if (until < now_) until = now_;
  while (!events_.empty() && events_.begin()->first.first <= until) {
    auto it = events_.begin();
    check_limit(it->first.first);
    now_ = it->first.first;
    // The event leaves both maps before it runs, so its action can schedule or cancel others; one
    // it adds that is due by until fires in this same loop.
    auto action = std::move(it->second);
    when_.erase(it->first.second);
    events_.erase(it);
    idle_polls_ = 0;
    action();
  }
  check_limit(until);
  now_ = until;
  keep_pace();
}

Clock::EventId Clock::schedule_in(Nanos delay, std::function<void()> action) {
  EventId id = next_id_++;
  Nanos at = now_ + (delay < 0 ? 0 : delay);
  events_.emplace(std::make_pair(at, id), std::move(action));
  when_[id] = at;
  return id;
}

void Clock::cancel(EventId id) {
  auto it = when_.find(id);
  // An event that has fired or was cancelled is gone from when_, so a stale id does nothing.
  if (it == when_.end()) return;
  events_.erase({it->second, id});
  when_.erase(it);
}

std::optional<Nanos> Clock::next_event_at() const {
  if (events_.empty()) return std::nullopt;
  return events_.begin()->first.first;
}

void Clock::poll() {
  if (++idle_polls_ < kIdlePollsBeforeSkip) return;
  idle_polls_ = 0;
  Nanos target = next_tick_at();
  if (auto ev = next_event_at(); ev && *ev < target) target = *ev;
  advance_to(target);
}

void Clock::resync_pace() {
  if (pace_.is_max()) return;
  // Moves the anchor so that now_ is due at this moment: at speed 2 with 10 s of virtual time, it
  // lies 5 s back.
  wall_start_ns_ = wall_ns() - static_cast<int64_t>(static_cast<double>(now_) / pace_.speed);
  synced_at_ = now_;
}

void Clock::keep_pace() {
  if (pace_.is_max()) return;
  // Sync with wall time only every millisecond of virtual time: cheap, and
  // fine-grained enough for a console that is read by people.
  if (now_ - synced_at_ < kMilli) return;
  synced_at_ = now_;
  auto due = wall_start_ns_ + static_cast<int64_t>(static_cast<double>(now_) / pace_.speed);
  auto ahead = due - wall_ns();
  if (ahead > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ahead));
}

}  // namespace host
