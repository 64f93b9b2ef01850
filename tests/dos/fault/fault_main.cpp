// CDRWFLT.EXE, a test build of the DOS program's platform layer without the
// upgrade: it takes over what a run does (the IDE vectors 0x76 and 0x77
// through setvect, IRQ 14 and 15 unmasked), then ends as its argument says:
// "divide" divides by zero, "opcode" runs an invalid opcode, "exit" ends
// normally with status 3. Each way out must leave the PC as found.
#include <stdint.h>
#include <string.h>

#include "platform/dos.h"
#include "platform/entry.h"
#include "platform/hw.h"

namespace {

volatile int interrupts_seen = 0;
void ide_interrupt() { interrupts_seen = interrupts_seen + 1; }

volatile uint16_t zero = 0;

}  // namespace

int cdrwflash_main(int argc, char *argv[]) {
  const char *how = argc > 1 ? argv[1] : "";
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
