// The tick clock: the BIOS's count at 0040:006C (ticks.h), and delays that
// also place themselves within the tick by channel 0 of the PIT, read as the
// BIOS programmed it (pit.h), so that a wait ends within about a millisecond
// of the time asked instead of up to a tick and more past it. Each new tick
// also gives DOS a call at which it sees a Ctrl-C typed meanwhile
// (vectors.cpp decides what a break does).
#include <stdint.h>

#include "platform/dos.h"
#include "platform/msdos/msdos.h"
#include "platform/msdos/ticks.h"
#include "platform/x86/cpu.h"
#include "platform/x86/pit.h"
#include "platform/x86/pit_read.h"

namespace {

msdos::TickCounter ticks;
pit::FineClock fine;

uint32_t read_raw() {
  uint32_t flags = x86::irq_save();
  uint32_t low = msdos::far_read16(0x0040, 0x006C);
  uint32_t high = msdos::far_read16(0x0040, 0x006E);
  x86::irq_restore(flags);
  return high << 16 | low;
}

// AH=0Bh, standard input status: DOS checks for Ctrl-C on it.
void let_dos_see_a_break() {
  msdos::Regs r;
  r.ax = 0x0B00;
  msdos::int21(r);
}

// Ticks since start for the raw count `raw`, read now.
int32_t ticks_at(uint32_t raw) {
  bool new_tick = raw != ticks.last();
  int32_t now = ticks.since_start(raw);
  if (new_tick) let_dos_see_a_break();
  return now;
}

void halt() {
  // The next interrupt (a tick at the latest) wakes the processor.
  asm volatile("sti\n\thlt" ::: "memory");
}

// On ticks alone, for a channel not in a mode whose count says where in
// the tick it is: the first tick may come at once, so one more.
void delay_on_ticks(uint16_t milliseconds) {
  uint32_t n = (static_cast<uint32_t>(milliseconds) * 1000 + 54924) / 54925 + 1;
  int32_t end = bios_ticks() + static_cast<int32_t>(n);
  while (bios_ticks() < end) halt();
}

}  // namespace

namespace msdos {

void clock_init() { ticks.start(read_raw()); }

}  // namespace msdos

int32_t bios_ticks(void) { return ticks_at(read_raw()); }

void delay(uint16_t milliseconds) {
  if (!pit::counts_ticks(x86::read_pit(read_raw).status)) {
    delay_on_ticks(milliseconds);
    return;
  }
  auto now = [] {
    pit::Reading r = x86::read_pit(read_raw);
    r.ticks = static_cast<uint32_t>(ticks_at(r.ticks));
    return fine.now(r);
  };
  pit::wait(pit::clocks_for_ms(milliseconds), now, halt, [] {});
}
