/*
 * Runs a self-renewing chain of clock events for each device with a positive period, next() to
 * rise() to fall() and back, while high_ counts the devices holding a channel's line so that it
 * drops only when the last lets go.
 */
#include "platform/drives/unasked_interrupts.h"

namespace sim {

namespace {

// Long enough for the CPU to take it after the platform call it falls in,
// short beside any period the machine file allows.
constexpr host::Nanos kHold = 25 * host::kMicro;

}  // namespace

UnaskedInterrupts::UnaskedInterrupts(host::Clock &clock, Trace &trace, const MachineConfig &config,
                                     std::function<void(int, bool)> set_line)
    : clock_(clock), trace_(trace), set_line_(std::move(set_line)) {
  for (const DriveConfig &d : config.drives) {
    if (d.interrupt_every_ms <= 0) continue;
    every_[d.position & 3] = static_cast<host::Nanos>(d.interrupt_every_ms) * host::kMilli;
    next(d.position & 3);
  }
}

// The scheduled callbacks capture this, so pending ones must not outlive the object; clock ids
// start at 1, so 0 means none.
UnaskedInterrupts::~UnaskedInterrupts() {
  for (host::Clock::EventId id : pending_)
    if (id) clock_.cancel(id);
}

void UnaskedInterrupts::next(int position) {
  // Taking off the hold keeps rises a full period apart: for 10 ms, 9.975 ms low and 0.025 ms
  // high.
  pending_[position] = clock_.schedule_in(every_[position] - kHold, [this, position] { rise(position); });
}

void UnaskedInterrupts::rise(int position) {
  ++raised_[position];
  if (trace_.on()) trace_.line("dev%d unasked interrupt (irq %d)", position, 14 + (position >> 1));
  if (high_[position >> 1]++ == 0) set_line_(position >> 1, true);
  pending_[position] = clock_.schedule_in(kHold, [this, position] { fall(position); });
}

void UnaskedInterrupts::fall(int position) {
  if (--high_[position >> 1] == 0) set_line_(position >> 1, false);
  next(position);
}

}  // namespace sim
