// The tick clock: the PIT's channel 0 at its BIOS rate (1193182 Hz / 65536,
// 18.2 a second) on IRQ 0, as bios_ticks. Delays need finer steps than a
// tick, so they also read the counter itself.
#include <stdint.h>

#include "cpu.h"
#include "pc.h"

namespace {

constexpr uint16_t PIT_CHANNEL0 = 0x40;
constexpr uint16_t PIT_COMMAND = 0x43;

volatile uint32_t ticks_since_boot = 0;
uint32_t program_start_tick = 0;

// PIT input clocks since boot; never falls.
uint64_t last_fine = 0;

uint64_t fine_now() {
  uint32_t flags = pc::irq_save();
  uint32_t t = ticks_since_boot;
  pc::out8(PIT_COMMAND, 0x00);  // latch channel 0
  uint32_t low = pc::in8(PIT_CHANNEL0);
  uint32_t high = pc::in8(PIT_CHANNEL0);
  uint32_t count = (high << 8) | low;
  if (count == 0) count = 65536;
  // A wrap whose IRQ 0 is still pending (interrupts are off here) has
  // already begun the next tick.
  pc::out8(0x20, 0x0A);  // read the master's IRR
  bool pending = (pc::in8(0x20) & 0x01) != 0;
  if (pending && count > 32768) ++t;
  uint64_t now = (static_cast<uint64_t>(t) << 16) + (65536 - count);
  if (now < last_fine) now = last_fine;
  last_fine = now;
  pc::irq_restore(flags);
  return now;
}

}  // namespace

namespace pc {

void timer_init() {
  // Mode 2 (rate generator), divisor 65536: the counter counts down by one.
  out8(PIT_COMMAND, 0x34);
  out8(PIT_CHANNEL0, 0x00);
  out8(PIT_CHANNEL0, 0x00);
}

uint16_t timer_counter() {
  uint32_t flags = irq_save();
  out8(PIT_COMMAND, 0x00);
  uint16_t low = in8(PIT_CHANNEL0);
  uint16_t high = in8(PIT_CHANNEL0);
  irq_restore(flags);
  return static_cast<uint16_t>((high << 8) | low);
}

void timer_tick() { ticks_since_boot = ticks_since_boot + 1; }

void timer_start_program() { program_start_tick = ticks_since_boot; }

int32_t timer_ticks() { return static_cast<int32_t>(ticks_since_boot - program_start_tick); }

void timer_delay_ms(uint32_t milliseconds) {
  // 1193.182 input clocks a millisecond, without 64-bit division.
  uint64_t clocks = static_cast<uint64_t>(milliseconds) * 1193 + (milliseconds * 182u) / 1000u;
  uint64_t end = fine_now() + clocks;
  // Whole ticks halted away (the next tick wakes the CPU; no core burnt,
  // and an emulator may skip the idle time), the rest counted on the PIT.
  bool interrupts_on = (irq_save() & 0x200) != 0;
  if (interrupts_on) enable_interrupts();
  for (;;) {
    uint64_t now = fine_now();
    if (now >= end) break;
    if (interrupts_on && end - now > 65536 + 4096)
      asm volatile("sti; hlt" : : : "memory");
    else
      asm volatile("pause");
  }
}

}  // namespace pc

int32_t bios_ticks(void) { return pc::timer_ticks(); }

void delay(uint16_t milliseconds) { pc::timer_delay_ms(milliseconds); }
