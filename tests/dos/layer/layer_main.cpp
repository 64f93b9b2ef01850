// CDRWTST.EXE, a test build of the DOS program's platform layer without the
// upgrade. "divide", "opcode" and "exit" take over what a run does (the IDE
// vectors 0x76 and 0x77 through setvect, IRQ 14 and 15 unmasked), then
// divide by zero, run an invalid opcode, or end normally with status 3: each
// way out must leave the PC as found. "delay" counts the BIOS ticks that
// waits take: 50 of 100 ms and 1000 of 1 ms, 91 and 18 ticks at the least.
#include <stdint.h>
#include <string.h>

#include "platform/dos.h"
#include "platform/entry.h"
#include "platform/hw.h"

namespace {

volatile int interrupts_seen = 0;
void ide_interrupt() { interrupts_seen = interrupts_seen + 1; }

volatile uint16_t zero = 0;

int32_t ticks_for(int waits, uint16_t milliseconds) {
  // From the start of a tick, so that the count is the time taken.
  int32_t start = bios_ticks();
  while (bios_ticks() == start) {
  }
  start = bios_ticks();
  for (int i = 0; i < waits; ++i) delay(milliseconds);
  return bios_ticks() - start;
}

}  // namespace

int cdrwflash_main(int argc, char *argv[]) {
  const char *how = argc > 1 ? argv[1] : "";
  if (strcmp(how, "delay") == 0) {
    int32_t long_waits = ticks_for(50, 100);
    int32_t short_waits = ticks_for(1000, 1);
    dos_printf("Ticks for 50 waits of 100 ms: %ld, for 1000 of 1 ms: %ld.\n", static_cast<long>(long_waits),
               static_cast<long>(short_waits));
    return 0;
  }
  setvect(0x76, ide_interrupt);
  setvect(0x77, ide_interrupt);
  outportb(0x21, static_cast<uint8_t>(inportb(0x21) & ~0x04));
  outportb(0xA1, static_cast<uint8_t>(inportb(0xA1) & ~0xC0));
  dos_printf("IDE vectors hooked, IRQ 14 and 15 unmasked.\n");
  if (strcmp(how, "divide") == 0) {
    uint16_t quotient;
    asm volatile("xorw %%dx, %%dx\n\tdivw %2" : "=a"(quotient) : "a"(uint16_t{1000}), "m"(zero) : "dx", "cc");
    dos_printf("Divided: %u.\n", quotient);
  } else if (strcmp(how, "opcode") == 0) {
    asm volatile("ud2");
    dos_printf("Past an invalid opcode.\n");
  } else if (strcmp(how, "exit") == 0) {
    return 3;
  }
  return 2;
}
