// The 8254's channel 0 as the fine part of the tick clock: where in the
// current tick a count read from it stands, a clock of input clocks
// (1193182 Hz) that never falls, and a wait on it. The bare PC programs the
// channel itself (mode 2); under DOS it is read as the BIOS left it (mode 3
// on most). No hardware here: the readings come from the caller.
#pragma once
#include <stdint.h>

namespace pit {

constexpr uint16_t kChannel0 = 0x40;
constexpr uint16_t kCommand = 0x43;
// Read-back: count and status of channel 0 latched together; the status
// comes first, then the count, low byte then high.
constexpr uint8_t kReadBackChannel0 = 0xC2;
// A tick is one period of the channel at divisor 65536 (the BIOS rate).
constexpr uint32_t kClocksPerTick = 65536;

// One look at the tick count and the channel, with interrupts held.
struct Reading {
  uint32_t ticks;    // ticks counted so far
  uint8_t status;    // read-back status: bit 7 the output, bits 5-4 access, bits 3-1 mode
  uint16_t count;    // 0 stands for 65536
  bool irq_pending;  // IRQ 0 raised but not yet taken (the master's IRR)
};

inline uint32_t mode_of(uint8_t status) { return (status >> 1) & 3; }  // modes 6 and 7 are 2 and 3

// Whether the channel counts ticks in a way a count can be placed in: mode 2
// (down by one a clock) or mode 3 (down by two, twice a period), both bytes
// accessed.
inline bool counts_ticks(uint8_t status) {
  return (status & 0x30) == 0x30 && (mode_of(status) == 2 || mode_of(status) == 3);
}

// Input clocks since the tick began. In mode 3 the output is high for the
// first half of the period, in which the tick's IRQ 0 rose.
inline uint32_t clocks_into_tick(uint8_t status, uint16_t count) {
  uint32_t left = count == 0 ? kClocksPerTick : count;
  if (mode_of(status) != 3) return kClocksPerTick - left;
  uint32_t into_half = (kClocksPerTick - left) / 2;
  return (status & 0x80) ? into_half : kClocksPerTick / 2 + into_half;
}

// Input clocks for a wait of `milliseconds` (1193.182 a millisecond),
// rounded up, without 64-bit division; exact up to 23 million.
inline uint64_t clocks_for_ms(uint32_t milliseconds) {
  return static_cast<uint64_t>(milliseconds) * 1193 + (milliseconds * 182u + 999u) / 1000u;
}

// Input clocks since tick 0, never falling.
class FineClock {
 public:
  uint64_t now(const Reading &r) {
    uint32_t into = clocks_into_tick(r.status, r.count);
    uint64_t ticks = r.ticks;
    // The counter has begun the next tick, whose IRQ 0 has not been taken
    // yet, so the tick count does not have it.
    if (r.irq_pending && into < kClocksPerTick / 2) ++ticks;
    uint64_t clocks = (ticks << 16) + into;
    if (clocks < last_) clocks = last_;
    last_ = clocks;
    return clocks;
  }

 private:
  uint64_t last_ = 0;
};

// Waits until `clocks` input clocks have passed on `now()`: halts (`halt()`:
// to the next interrupt, at most a tick away) while more than a tick is
// left with a margin for a late one, then reads on (`spin()` between reads),
// so it ends within a read's time of the end.
template <class Now, class Halt, class Spin>
void wait(uint64_t clocks, Now now, Halt halt, Spin spin) {
  constexpr uint64_t kHaltAbove = kClocksPerTick + 4096;
  uint64_t end = now() + clocks;
  for (;;) {
    uint64_t t = now();
    if (t >= end) return;
    if (end - t > kHaltAbove)
      halt();
    else
      spin();
  }
}

}  // namespace pit
