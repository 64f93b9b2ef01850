// The tick clock: the BIOS's count at 0040:006C (ticks.h); delay on the
// ticks. Each new tick also gives DOS a call at which it sees a
// Ctrl-C typed meanwhile (vectors.cpp decides what a break does).
#include <stdint.h>

#include "msdos.h"
#include "platform/pc/cpu.h"
#include "platform/dos.h"
#include "ticks.h"

namespace {

msdos::TickCounter ticks;

uint32_t read_raw() {
  uint32_t flags = pc::irq_save();
  uint32_t low = msdos::far_read16(0x0040, 0x006C);
  uint32_t high = msdos::far_read16(0x0040, 0x006E);
  pc::irq_restore(flags);
  return high << 16 | low;
}

// AH=0Bh, standard input status: DOS checks for Ctrl-C on it.
void let_dos_see_a_break() {
  msdos::Regs r;
  r.ax = 0x0B00;
  msdos::int21(r);
}

}  // namespace

namespace msdos {

void clock_init() { ticks.start(read_raw()); }

}  // namespace msdos

int32_t bios_ticks(void) {
  uint32_t raw = read_raw();
  bool new_tick = raw != ticks.last();
  int32_t now = ticks.since_start(raw);
  if (new_tick) let_dos_see_a_break();
  return now;
}

void delay(uint16_t milliseconds) {
  // At least the time asked: the first tick may come at once, so one more.
  uint32_t n = (static_cast<uint32_t>(milliseconds) * 1000 + 54924) / 54925 + 1;
  int32_t end = bios_ticks() + static_cast<int32_t>(n);
  while (bios_ticks() < end) {
    // The next tick wakes the processor: no busy loop.
    asm volatile("sti\n\thlt" ::: "memory");
  }
}
