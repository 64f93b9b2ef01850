// CDRWTST.EXE, a test build of the DOS program's platform layer without the
// upgrade. "divide", "opcode" and "exit" take over what a run does (the IDE
// vectors 0x76 and 0x77 through setvect, IRQ 14 and 15 unmasked), then
// divide by zero, run an invalid opcode, or end normally with status 3: each
// way out must leave the PC as found. "delay" counts the BIOS ticks that
// waits take: 50 of 100 ms and 1000 of 1 ms, 91 and 18 ticks at the least.
// "words" reads standard input with read_word until its end, one word a
// line; "bytes" counts what DOS itself hands over from handle 0. "chain"
// puts a handler of its own at 0x76 and 0x77 (as a BIOS has one there),
// hooks them with handlers that chain to what they found, and raises each
// in software (and, given "irq", IRQ 14 from a drive at primary slave);
// "chain-null" does the same over empty vectors, as DOSBox leaves them.
// After IRQ 14 it shows both 8259s' in-service bits: none may be left.
#include <stdint.h>
#include <string.h>

#include "platform/dos.h"
#include "platform/entry.h"
#include "platform/hw.h"

// The foreign handler: counts its calls in a word of its own and sends
// EOI to both 8259s, as a BIOS's handler for an IDE interrupt does.
asm(R"(
  .code16
  .text
  .globl layer_foreign_handler
layer_foreign_handler:
  incw %cs:layer_foreign_calls
  pushw %ax
  movb $0x20, %al
  outb %al, $0xA0
  outb %al, $0x20
  popw %ax
  iretw
  .globl layer_foreign_calls
layer_foreign_calls:
  .word 0
)");

extern "C" void layer_foreign_handler();
extern "C" char layer_foreign_calls[];

namespace {

volatile int interrupts_seen = 0;
void ide_interrupt() { interrupts_seen = interrupts_seen + 1; }

volatile uint16_t zero = 0;

uint16_t code_segment() {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  return cs;
}

uint16_t code_offset(const void *p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

uint16_t foreign_calls() {
  uint16_t offset = code_offset(layer_foreign_calls);
  return static_cast<uint16_t>(peekb(code_segment(), offset) | peekb(code_segment(), offset + 1) << 8);
}

isr_t foreign_handler() {
  return reinterpret_cast<isr_t>(static_cast<uintptr_t>(code_segment()) << 16 |
                                 code_offset(reinterpret_cast<const void *>(layer_foreign_handler)));
}

int read_words() {
  char word[8];
  while (read_word(word, sizeof word)) dos_printf("[%s]\n", word);
  dos_printf("End of input.\n");
  return 0;
}

int count_bytes() {
  char buffer[64];
  int32_t total = 0, n;
  while ((n = dos_read(0, buffer, sizeof buffer)) > 0) total += n;
  dos_printf("Bytes from standard input: %ld.\n", static_cast<long>(total));
  return 0;
}

// What the system keeps while its gate is closed: the vector's previous
// handler, chained to from its own.
isr_t saved_76, saved_77;
volatile int hooked_calls = 0;
void chain_76() {
  hooked_calls = hooked_calls + 1;
  chain_intr(saved_76);
}
void chain_77() {
  hooked_calls = hooked_calls + 1;
  chain_intr(saved_77);
}

// The 8259s' in-service registers (OCW3: read ISR, then back to IRR).
uint8_t in_service(uint16_t port) {
  outportb(port, 0x0B);
  uint8_t isr = inportb(port);
  outportb(port, 0x0A);
  return isr;
}

// IDENTIFY PACKET DEVICE to the primary slave with nIEN clear: the drive
// raises IRQ 14 when its data is ready. Then the data and the status are
// read, so the drive lowers the line again.
bool raise_irq14() {
  outportb(0x1F6, 0xB0);
  outportb(0x3F6, 0x00);
  int before = hooked_calls;
  outportb(0x1F7, 0xA1);
  int32_t start = bios_ticks();
  while (hooked_calls == before && bios_ticks() - start < 19) {
  }
  bool came = hooked_calls != before;
  for (int i = 0; i < 256 && (inportb(0x1F7) & 0x08); ++i) inport(0x1F0);
  inportb(0x1F7);
  return came;
}

int chain(bool null_vectors, bool irq) {
  isr_t original_76 = getvect(0x76), original_77 = getvect(0x77);
  isr_t installed = null_vectors ? nullptr : foreign_handler();
  setvect(0x76, installed);
  setvect(0x77, installed);
  // The system's hook: the previous handler kept before its own goes in.
  saved_76 = getvect(0x76);
  setvect(0x76, chain_76);
  saved_77 = getvect(0x77);
  setvect(0x77, chain_77);
  dos_printf("Vectors 76 and 77 hooked over %s.\n", null_vectors ? "empty vectors" : "a handler of our own");
  asm volatile("int $0x76" ::: "memory");
  dos_printf("After INT 76: %u calls.\n", foreign_calls());
  asm volatile("int $0x77" ::: "memory");
  dos_printf("After INT 77: %u calls.\n", foreign_calls());
  if (irq) {
    uint8_t master = inportb(0x21), slave = inportb(0xA1);
    outportb(0x21, static_cast<uint8_t>(master & ~0x04));
    outportb(0xA1, static_cast<uint8_t>(slave & ~0x40));
    bool came = raise_irq14();
    outportb(0xA1, slave);
    outportb(0x21, master);
    dos_printf("After IRQ 14: %u calls%s; in service: %02X %02X.\n", foreign_calls(),
               came ? "" : " (no interrupt came)", in_service(0x20), in_service(0xA0));
  }
  // As the run ends: the system gives back what it saved, and the handler
  // of our own goes as a resident program's would.
  setvect(0x76, saved_76);
  setvect(0x77, saved_77);
  setvect(0x76, original_76);
  setvect(0x77, original_77);
  dos_printf("Vectors given back.\n");
  return 0;
}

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
  if (strcmp(how, "words") == 0) return read_words();
  if (strcmp(how, "bytes") == 0) return count_bytes();
  if (strcmp(how, "chain") == 0) return chain(false, argc > 2 && strcmp(argv[2], "irq") == 0);
  if (strcmp(how, "chain-null") == 0) return chain(true, argc > 2 && strcmp(argv[2], "irq") == 0);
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
