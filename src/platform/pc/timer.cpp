// The tick clock: the PIT's channel 0 at its BIOS rate (1193182 Hz / 65536,
// 18.2 a second) on IRQ 0, as bios_ticks. Delays need finer steps than a
// tick, so they also read the counter itself.
#include <stdint.h>

#include "platform/pc/pc.h"
#include "platform/x86/cpu.h"
#include "platform/x86/pit.h"
#include "platform/x86/pit_read.h"

namespace {

volatile uint32_t ticks_since_boot = 0;
uint32_t program_start_tick = 0;

// PIT input clocks since boot.
pit::FineClock fine;

uint64_t fine_now() {
  return fine.now(x86::read_pit([] { return static_cast<uint32_t>(ticks_since_boot); }));
}

}  // namespace

namespace pc {

void timer_init() {
  // Mode 2 (rate generator), divisor 65536: the counter counts down by one.
  x86::out8(pit::kCommand, 0x34);
  x86::out8(pit::kChannel0, 0x00);
  x86::out8(pit::kChannel0, 0x00);
}

uint16_t timer_counter() {
  uint32_t flags = x86::irq_save();
  x86::out8(pit::kCommand, 0x00);
  uint16_t low = x86::in8(pit::kChannel0);
  uint16_t high = x86::in8(pit::kChannel0);
  x86::irq_restore(flags);
  return static_cast<uint16_t>((high << 8) | low);
}

void timer_tick() { ticks_since_boot = ticks_since_boot + 1; }

void timer_start_program() { program_start_tick = ticks_since_boot; }

int32_t timer_ticks() { return static_cast<int32_t>(ticks_since_boot - program_start_tick); }

void timer_delay_ms(uint32_t milliseconds) {
  // Whole ticks halted away (the next tick wakes the CPU; no core burnt,
  // and an emulator may skip the idle time), the rest counted on the PIT.
  bool interrupts_on = (x86::irq_save() & 0x200) != 0;
  if (interrupts_on) x86::enable_interrupts();
  pit::wait(
      pit::clocks_for_ms(milliseconds), fine_now,
      [interrupts_on] {
        if (interrupts_on)
          asm volatile("sti; hlt" : : : "memory");
        else
          asm volatile("pause");
      },
      [] { asm volatile("pause"); });
}

}  // namespace pc

int32_t bios_ticks(void) { return pc::timer_ticks(); }

void delay(uint16_t milliseconds) { pc::timer_delay_ms(milliseconds); }
