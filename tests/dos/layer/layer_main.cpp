// CDRWTST.EXE, a test build of the DOS program's platform layer without the
// upgrade. "divide", "opcode", "stack", "protection" and "exit" take over
// what a run does (the IDE vectors 0x76 and 0x77 through setvect, IRQ 14
// and 15 unmasked), then divide by zero, run an invalid opcode, read past
// FFFFh through SS or DS (where the emulator checks no segment limit, INT
// 0Ch or 0Dh stands in for the fault, no IRQ being in service), or end
// normally with status 3: each way out must leave the PC as found. "irq4"
// and "irq5" raise IRQ 4 from the COM1 UART and IRQ 5 from a Sound Blaster,
// whose vectors 0Ch and 0Dh the layer shares with the stack and general
// protection faults: the resident owner (FIXTURE.COM resident) must get them.
// "files" masks IRQ 14 and 15 as between waits and makes file calls,
// counting those that reach DOS with the lines not as found. "screen" tells
// the BIOS's video mode, columns and rows during the run. "delay" counts the BIOS ticks that
// waits take: 50 of 100 ms and 1000 of 1 ms, 91 and 18 ticks at the least.
// "words" reads standard input with read_word until its end, one word a
// line; "bytes" counts what DOS itself hands over from handle 0. "chain"
// puts a handler of its own at 0x76 and 0x77 (as a BIOS has one there),
// hooks them with handlers that chain to what they found, and raises each
// in software (and, given "irq", IRQ 14 from a drive at primary slave);
// "chain-null" does the same over empty vectors, as DOSBox leaves them.
// After IRQ 14 it shows both 8259s' in-service bits: none may be left.
// "irq-divide" divides by zero inside its handler of IRQ 14 from the drive:
// the fault report ends the run, and the IRQ must not stay in service.
// "irq-divide-busy" does so with DOS's InDOS flag set, as during a DOS
// call: the report then goes to the screen only, not to the transcript.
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

// A look at each INT 21h on its way to DOS: it counts the calls (all but
// AH=25h, setting a vector) and those that find IRQ 14 or 15 masked
// otherwise than at start.
asm(R"(
  .code16
  .text
  .globl layer_dos_spy
layer_dos_spy:
  cmpb $0x25, %ah
  je 1f
  incw %cs:layer_dos_calls
  pushw %ax
  inb $0xA1, %al
  xorb %cs:layer_slave_found, %al
  testb $0xC0, %al
  popw %ax
  jz 1f
  incw %cs:layer_dos_calls_masked
1:
  ljmpw *%cs:layer_dos_vector
  .globl layer_dos_calls, layer_dos_calls_masked, layer_slave_found, layer_dos_vector
layer_dos_calls:
  .word 0
layer_dos_calls_masked:
  .word 0
layer_slave_found:
  .byte 0
  .byte 0
layer_dos_vector:
  .long 0
)");

extern "C" void layer_foreign_handler(), layer_dos_spy();
extern "C" char layer_foreign_calls[], layer_dos_calls[], layer_dos_calls_masked[], layer_slave_found[],
    layer_dos_vector[];

namespace {

volatile int interrupts_seen = 0;
void ide_interrupt() { interrupts_seen = interrupts_seen + 1; }

volatile uint16_t zero = 0;

// IRQ 14's handler that faults.
void dividing_interrupt() {
  uint16_t quotient;
  asm volatile("xorw %%dx, %%dx\n\tdivw %2" : "=a"(quotient) : "a"(uint16_t{1000}), "m"(zero) : "dx", "cc");
  interrupts_seen = quotient;
}

uint16_t code_segment() {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  return cs;
}

uint16_t code_offset(const void *p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

uint16_t code_word(const char *at) {
  uint16_t offset = code_offset(at);
  return static_cast<uint16_t>(peekb(code_segment(), offset) | peekb(code_segment(), offset + 1) << 8);
}

uint16_t foreign_calls() { return code_word(layer_foreign_calls); }

isr_t far_handler(void (*f)()) {
  return reinterpret_cast<isr_t>(static_cast<uintptr_t>(code_segment()) << 16 |
                                 code_offset(reinterpret_cast<const void *>(f)));
}

isr_t foreign_handler() { return far_handler(layer_foreign_handler); }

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

// IRQ 4 from COM1: with OUT2 set the UART's interrupt reaches the 8259,
// and enabling the transmitter-empty interrupt raises it at once. Counted
// by the resident owner in 0040:00F0.
int raise_irq4() {
  uint8_t master = inportb(0x21);
  uint8_t before = peekb(0x40, 0xF0);
  outportb(0x3FB, 0x03);
  outportb(0x3F9, 0x00);
  outportb(0x3FC, 0x08);
  outportb(0x21, static_cast<uint8_t>(master & ~0x10));
  outportb(0x3F9, 0x02);
  int32_t start = bios_ticks();
  while (peekb(0x40, 0xF0) == before && bios_ticks() - start < 19) {
  }
  outportb(0x3F9, 0x00);
  outportb(0x3FC, 0x00);
  outportb(0x21, master);
  dos_printf("After IRQ 4: %u calls of its owner; in service: %02X.\n",
             static_cast<unsigned>(static_cast<uint8_t>(peekb(0x40, 0xF0) - before)), in_service(0x20));
  return 0;
}

// IRQ 5 from a Sound Blaster at 220h: after a DSP reset, command F2h raises
// its interrupt. Counted by the resident owner in 0040:00F1.
bool dsp_reset() {
  outportb(0x226, 1);
  for (int i = 0; i < 100; ++i) inportb(0x226);
  outportb(0x226, 0);
  for (int i = 0; i < 10000; ++i)
    if ((inportb(0x22E) & 0x80) && inportb(0x22A) == 0xAA) return true;
  return false;
}

int raise_irq5() {
  uint8_t master = inportb(0x21);
  uint8_t before = peekb(0x40, 0xF1);
  if (!dsp_reset()) {
    dos_printf("No Sound Blaster at 220h.\n");
    return 2;
  }
  outportb(0x21, static_cast<uint8_t>(master & ~0x20));
  for (int i = 0; i < 10000 && (inportb(0x22C) & 0x80); ++i) {
  }
  outportb(0x22C, 0xF2);
  int32_t start = bios_ticks();
  while (peekb(0x40, 0xF1) == before && bios_ticks() - start < 19) {
  }
  outportb(0x21, master);
  dos_printf("After IRQ 5: %u calls of its owner; in service: %02X.\n",
             static_cast<unsigned>(static_cast<uint8_t>(peekb(0x40, 0xF1) - before)), in_service(0x20));
  return 0;
}

// A read past FFFFh through SS (a stack fault) or DS (general protection).
int read_past_limit(bool stack) {
  uint16_t value;
  if (stack)
    asm volatile("movw %%ss:(%1), %0" : "=r"(value) : "r"(uint32_t{0x10000}) : "memory");
  else
    asm volatile("movw %%ds:(%1), %0" : "=r"(value) : "r"(uint32_t{0x10000}) : "memory");
  dos_printf("No segment limit checked: INT %s.\n", stack ? "0Ch" : "0Dh");
  if (stack)
    asm volatile("int $0x0c" ::: "memory");
  else
    asm volatile("int $0x0d" ::: "memory");
  dos_printf("Past the fault: %04X.\n", value);
  return 2;
}

// File calls while IRQ 14 and 15 are masked, as between the system's waits.
int file_calls(const char *self) {
  uint8_t slave = inportb(0xA1);
  pokeb(code_segment(), code_offset(layer_slave_found), slave);
  isr_t dos = getvect(0x21);
  auto far = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dos));
  for (int i = 0; i < 4; ++i)
    pokeb(code_segment(), static_cast<uint16_t>(code_offset(layer_dos_vector) + i), far >> (8 * i));
  setvect(0x21, far_handler(layer_dos_spy));
  outportb(0xA1, static_cast<uint8_t>(slave | 0xC0));
  int handle = -1;
  char bytes[2] = {};
  bool read = dos_open(self, &handle) && dos_read(handle, bytes, 2) == 2 && dos_filelength(handle) > 2;
  if (handle >= 0) dos_close(handle);
  uint8_t masked = inportb(0xA1);
  outportb(0xA1, slave);
  setvect(0x21, dos);
  dos_printf("Own file %s%c%c; masks kept: %s.\n", read ? "read: " : "not read", read ? bytes[0] : ' ',
             read ? bytes[1] : ' ', masked == (slave | 0xC0) ? "yes" : "no");
  dos_printf("DOS calls: %u, with IRQ 14 or 15 masked: %u.\n", code_word(layer_dos_calls),
             code_word(layer_dos_calls_masked));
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
  if (strcmp(how, "irq4") == 0) return raise_irq4();
  if (strcmp(how, "irq5") == 0) return raise_irq5();
  if (strcmp(how, "files") == 0) return file_calls(argv[0]);
  if (strcmp(how, "screen") == 0) {
    dos_printf("Screen: mode %02X, %u columns, %u rows, page %u.\n", peekb(0x40, 0x49), peekb(0x40, 0x4A),
               peekb(0x40, 0x84) + 1, peekb(0x40, 0x62));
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
  } else if (strcmp(how, "stack") == 0 || strcmp(how, "protection") == 0) {
    return read_past_limit(strcmp(how, "stack") == 0);
  } else if (strcmp(how, "exit") == 0) {
    return 3;
  } else if (strcmp(how, "irq-divide") == 0 || strcmp(how, "irq-divide-busy") == 0) {
    if (strcmp(how, "irq-divide-busy") == 0) {
      uint16_t segment, offset;
      asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
                   : "=r"(segment), "=b"(offset)
                   : "a"(uint16_t{0x3400})
                   : "cc", "memory");
      pokeb(segment, offset, 1);
    }
    setvect(0x76, dividing_interrupt);
    bool came = raise_irq14();
    dos_printf("Past IRQ 14%s.\n", came ? "" : " (no interrupt came)");
  }
  return 2;
}
