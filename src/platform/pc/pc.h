// The bare PC's parts, as the platform functions and the start-up reach
// them. Everything here is freestanding: no C library but platform/x86/libc.
#pragma once
#include <stdint.h>

#include "platform/hw.h"
#include "platform/x86/hooks.h"

namespace pc {

// Boot: the multiboot hand-over.
struct MultibootInfo;

// Interrupts: the IDT, the 8259s and the vector table behind getvect.
void interrupts_init();
// The 8259 masks as the BIOS left them, read before the controllers are set up.
struct PicMasks {
  uint8_t master;
  uint8_t slave;
};
void pic_init(PicMasks bios);

// The tick clock (IRQ 0) and fine time from the PIT's counter.
void timer_init();
void timer_tick();           // IRQ 0's handler
void timer_start_program();  // ticks count from here
int32_t timer_ticks();
void timer_delay_ms(uint32_t milliseconds);
// The PIT's channel 0 counter as it counts down (1193182 Hz), readable with
// interrupts off, for waits that must not rely on the tick.
uint16_t timer_counter();
constexpr uint32_t PIT_HZ = 1193182;

// The serial line COM1.
void serial_init();
bool serial_present();
void serial_write(const char *text, int length);
int serial_read();  // a byte, or -1 when none is waiting

// The text screen and its transcript on COM1.
// (The console layer's hooks are in platform/x86/hooks.h.)
void screen_init();
void screen_finish();  // the transcript's last rows

// Input: the PS/2 keyboard (IRQ 1) and COM1.
void keyboard_irq();
int keyboard_read();  // a typed character, or -1 when none is waiting

// Files: the multiboot modules.
void files_init(const MultibootInfo *info);

// The command line as argc and argv; -1 for a line too long to take.
int command_line_init(const MultibootInfo *info, char **&argv);

// What the machine is (QEMU or not) and what the loader says of itself.
void detect_machine(const MultibootInfo *info);

// Remembers what the run must leave as it found it (masks, IDE vectors).
void note_program_start();
// Puts them back, for a run the platform itself ends.
void leave_as_found();
// Ends the run: the transcript flushed, under QEMU what was not left as
// found told on its debug console (port 0xE9), the status reported.
[[noreturn]] void finish(int status);

}  // namespace pc
