// Interrupt vectors under DOS: getvect and setvect through INT 21h 35h/25h,
// the entry stubs that let C++ handlers run at interrupt time, chain_intr,
// DOS's Ctrl-C (INT 23h) and critical-error (INT 24h) handlers, and the
// processor's faults that end the run (a divide error, an invalid opcode, a
// stack or general protection fault).
//
// A vector's handler is an isr_t to the system. One of ours is a near
// function (its offset in the code segment, high half 0); a foreign one is
// its far address, segment in the high half. The system only ever sets a
// vector to one of its functions or to what getvect gave it.
#include <stdint.h>

#include "platform/common/irq.h"
#include "platform/dos.h"
#include "platform/hw.h"
#include "platform/msdos/msdos.h"
#include "platform/x86/cpu.h"

// One entry macro for every interrupt the program takes, as a BIOS's entry
// points are written: save every register, load DS and ES with the data
// segment, clear DF, move to a stack of our own when the interrupt came on
// a foreign one (locals are addressed through ESP, so its high half must
// be 0; see dos_interrupt_sp), call the C++ handler with a number and the interrupted AX, and put
// what it returns into AX. x87 state is not saved: no handler uses floats.
// A handler may also take the interrupted stack: handler(number, ax, frame,
// esp, ss), where SS:frame holds FS, ES, DS, the PUSHAL registers, then the
// interrupt's IP, CS and flags (frame + 38, + 40, + 42).
//   DOS_ENTRY name, handler, number
asm(R"(
  .code16
  # Where the next interrupt that arrives on a foreign stack starts. Each
  # such entry takes a frame of the interrupt stack, so that one nested in
  # it (a chained handler on a stack of its own may enable interrupts)
  # starts below instead of on top of it.
  .set DOS_INTERRUPT_FRAME, 512
  .section .text.dos_entry, "ax"
dos_interrupt_sp:
  .word __interrupt_stack_top

  .macro DOS_ENTRY name, handler, number
  .section .text.dos_entry, "ax"
  .globl \name
\name:
  pushal
  pushw %ds
  pushw %es
  pushw %fs
  movw %ss, %bx
  movl %esp, %edx
  movzwl %sp, %ecx
  movw %cs:dos_data_segment_cs, %ax
  movw %ax, %ds
  movw %ax, %es
  cmpw %ax, %bx
  je 1f
  movw %ax, %ss
  movzwl %cs:dos_interrupt_sp, %esp
  subw $DOS_INTERRUPT_FRAME, %cs:dos_interrupt_sp
  jmp 2f
1:
  movzwl %sp, %esp
2:
  cld
  pushl %ebx
  pushl %edx
  pushl %ecx
  movw %bx, %fs
  movzwl %fs:34(%ecx), %eax
  pushl %eax
  pushl $\number
  calll \handler
  addl $8, %esp
  popl %ecx
  popl %edx
  popl %ebx
  cmpw %cs:dos_data_segment_cs, %bx
  je 3f
  addw $DOS_INTERRUPT_FRAME, %cs:dos_interrupt_sp
3:
  movw %bx, %fs
  movw %ax, %fs:34(%ecx)
  movw %bx, %ss
  movl %edx, %esp
  popw %fs
  popw %es
  popw %ds
  popal
  iretw
  .endm

  DOS_ENTRY dos_irq_entry_08, dos_irq, 0
  DOS_ENTRY dos_irq_entry_09, dos_irq, 1
  DOS_ENTRY dos_irq_entry_0a, dos_irq, 2
  DOS_ENTRY dos_irq_entry_0b, dos_irq, 3
  DOS_ENTRY dos_irq_entry_0c, dos_irq, 4
  DOS_ENTRY dos_irq_entry_0d, dos_irq, 5
  DOS_ENTRY dos_irq_entry_0e, dos_irq, 6
  DOS_ENTRY dos_irq_entry_0f, dos_irq, 7
  DOS_ENTRY dos_irq_entry_70, dos_irq, 8
  DOS_ENTRY dos_irq_entry_71, dos_irq, 9
  DOS_ENTRY dos_irq_entry_72, dos_irq, 10
  DOS_ENTRY dos_irq_entry_73, dos_irq, 11
  DOS_ENTRY dos_irq_entry_74, dos_irq, 12
  DOS_ENTRY dos_irq_entry_75, dos_irq, 13
  DOS_ENTRY dos_irq_entry_76, dos_irq, 14
  DOS_ENTRY dos_irq_entry_77, dos_irq, 15
  DOS_ENTRY dos_break_entry, dos_break, 0x23
  DOS_ENTRY dos_critical_entry, dos_critical_error, 0x24
  DOS_ENTRY dos_fault_entry_00, dos_fault, 0x00
  DOS_ENTRY dos_fault_entry_06, dos_fault, 0x06
  DOS_ENTRY dos_fault_entry_0c, dos_fault_or_irq, 0x0C
  DOS_ENTRY dos_fault_entry_0d, dos_fault_or_irq, 0x0D
  .text
)");

extern "C" {
void dos_irq_entry_08(), dos_irq_entry_09(), dos_irq_entry_0a(), dos_irq_entry_0b();
void dos_irq_entry_0c(), dos_irq_entry_0d(), dos_irq_entry_0e(), dos_irq_entry_0f();
void dos_irq_entry_70(), dos_irq_entry_71(), dos_irq_entry_72(), dos_irq_entry_73();
void dos_irq_entry_74(), dos_irq_entry_75(), dos_irq_entry_76(), dos_irq_entry_77();
void dos_break_entry(), dos_critical_entry();
void dos_fault_entry_00(), dos_fault_entry_06(), dos_fault_entry_0c(), dos_fault_entry_0d();
}

namespace {

// The sixteen IRQ vectors: 0x08-0x0F and 0x70-0x77.
constexpr int kIrqs = 16;
void (*const entries[kIrqs])() = {
    dos_irq_entry_08, dos_irq_entry_09, dos_irq_entry_0a, dos_irq_entry_0b, dos_irq_entry_0c, dos_irq_entry_0d,
    dos_irq_entry_0e, dos_irq_entry_0f, dos_irq_entry_70, dos_irq_entry_71, dos_irq_entry_72, dos_irq_entry_73,
    dos_irq_entry_74, dos_irq_entry_75, dos_irq_entry_76, dos_irq_entry_77,
};

// What each IRQ vector runs while it points at our entry, and what it held
// before we first took it (the run gives that back on every way out).
isr_t volatile handlers[kIrqs];
uint32_t found[kIrqs];
bool taken[kIrqs];

// The processor's faults that real mode meets in the program's own code: a
// divide error (a divisor of 0, or a quotient too large), an invalid
// opcode, and a stack or general protection fault (a 32-bit effective
// address past FFFFh). They return to the faulting instruction, so they end
// the run. The last two share vectors 0x0C and 0x0D with IRQ 4 and IRQ 5,
// which still reach their owners. (An x87 error is masked by FNINIT.)
constexpr int kFaults = 4;
constexpr int fault_vectors[kFaults] = {0x00, 0x06, 0x0C, 0x0D};
void (*const fault_entries[kFaults])() = {dos_fault_entry_00, dos_fault_entry_06, dos_fault_entry_0c,
                                          dos_fault_entry_0d};
uint32_t fault_found[kFaults];
bool fault_taken[kFaults];

// The IRQ whose handler is running, -1 outside one.
volatile int irq_running = -1;

// A specific EOI for the IRQ: only its own in-service bit goes (a software
// INT, with nothing in service, clears nothing).
void acknowledge(int irq) {
  if (irq >= 8) {
    x86::out8(0xA0, static_cast<uint8_t>(0x60 | (irq - 8)));
    x86::out8(0x20, 0x62);
  } else {
    x86::out8(0x20, static_cast<uint8_t>(0x60 | irq));
  }
}

// The master 8259's in-service register (OCW3), then back to reading IRR.
uint8_t master_in_service() {
  x86::out8(0x20, 0x0B);
  uint8_t isr = x86::in8(0x20);
  x86::out8(0x20, 0x0A);
  return isr;
}

// DOS's busy flag (InDOS, INT 21h AH=34h) and, the byte before it, its
// critical-error flag: while either is set, a DOS call would re-enter DOS.
uint16_t indos_segment, indos_offset;

bool dos_busy() {
  if (!indos_segment) return false;
  return msdos::far_read8(indos_segment, indos_offset) ||
         msdos::far_read8(indos_segment, static_cast<uint16_t>(indos_offset - 1));
}

common::Masks found_masks;
volatile bool download_begun = false;
volatile bool breaks_ignored = false;  // the run is ending already

uint16_t code_segment() {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  return cs;
}

uint32_t far_address(void (*f)()) {
  return static_cast<uint32_t>(code_segment()) << 16 | msdos::near(reinterpret_cast<const void *>(f));
}

// INT 21h with AX for a call that answers a far address in ES:BX.
uint32_t far_answer(uint16_t ax) {
  uint16_t segment, offset;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %0\n\t"
      "popw %%es"
      : "=r"(segment), "=b"(offset)
      : "a"(ax)
      : "cc", "memory");
  return static_cast<uint32_t>(segment) << 16 | offset;
}

// INT 21h AH=35h: the vector's far address.
uint32_t read_vector(int vector) { return far_answer(static_cast<uint16_t>(0x3500 | (vector & 0xFF))); }

// INT 21h AH=25h: DS:DX, DS for the call only.
void write_vector(int vector, uint32_t address) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %1, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(static_cast<uint16_t>(0x2500 | (vector & 0xFF))), "r"(static_cast<uint16_t>(address >> 16)),
        "d"(static_cast<uint16_t>(address))
      : "cc", "memory");
}

// A far address as the system holds it: segment in the high half, never 0.
// An empty vector stays null (chaining to it does nothing); a handler at
// segment 0, if there ever were one, takes its address's segment form.
isr_t foreign(uint32_t address) {
  if (address != 0 && (address >> 16) == 0) address = (address & 0xFFF0) << 12 | (address & 0x000F);
  return reinterpret_cast<isr_t>(static_cast<uintptr_t>(address));
}
bool is_foreign(isr_t handler) { return (reinterpret_cast<uintptr_t>(handler) >> 16) != 0; }

// Straight into the vector table, for the critical-error handler, which
// may not call DOS's vector functions.
void poke_vector(int vector, uint32_t address) {
  uint32_t flags = x86::irq_save();
  msdos::far_write16(0, static_cast<uint16_t>(vector * 4), static_cast<uint16_t>(address));
  msdos::far_write16(0, static_cast<uint16_t>(vector * 4 + 2), static_cast<uint16_t>(address >> 16));
  x86::irq_restore(flags);
}

// A vector we took back to what it held (`direct`: not through DOS), unless
// someone has taken it since.
void give_back_vector(int vector, void (*entry)(), uint32_t held, bool direct) {
  if (direct)
    poke_vector(vector, held);
  else if (read_vector(vector) == far_address(entry))
    write_vector(vector, held);
}

// Every vector we took goes back to what it held, and the masks to what
// they were at start; `direct`: not through DOS.
void give_back(bool direct) {
  for (int irq = 0; irq < kIrqs; ++irq) {
    if (!taken[irq]) continue;
    give_back_vector(common::vector_of_irq(irq), entries[irq], found[irq], direct);
    taken[irq] = false;
  }
  for (int i = 0; i < kFaults; ++i) {
    if (!fault_taken[i]) continue;
    give_back_vector(fault_vectors[i], fault_entries[i], fault_found[i], direct);
    fault_taken[i] = false;
  }
  if (x86::in8(0x21) != found_masks.master) x86::out8(0x21, found_masks.master);
  if (x86::in8(0xA1) != found_masks.slave) x86::out8(0xA1, found_masks.slave);
}

}  // namespace

// The entries' C++ side: each returns the AX the interrupted code gets.
extern "C" uint32_t dos_irq(uint32_t irq, uint32_t ax) {
  int outer = irq_running;
  irq_running = static_cast<int>(irq & 0x0F);
  isr_t handler = handlers[irq & 0x0F];
  if (handler) handler();
  irq_running = outer;
  return ax;
}

// Ctrl-C or Ctrl-Break, seen by DOS at one of its calls. Before the first
// bank is sent, the run ends with the PC left as found; once a download has
// begun, stopping half-way is what must not happen: ignored.
extern "C" uint32_t dos_break(uint32_t, uint32_t ax) {
  if (download_begun || breaks_ignored) return ax;
  // DOS has echoed "^C" at the cursor: the screen is taken as it now is,
  // so that DOS's prompt follows it.
  msdos::screen_reload();
  dos_exit(1);
}

// A critical error (a drive not ready, a floppy pulled out): the DOS call
// fails, so the program's own message for the step follows. Where DOS does
// not allow that, it ends the program at once: what we took goes back first.
extern "C" uint32_t dos_critical_error(uint32_t, uint32_t ax) {
  constexpr uint16_t kFailAllowed = 0x0800;
  if (ax & kFailAllowed) return (ax & 0xFF00) | 3;
  give_back(true);
  return (ax & 0xFF00) | 2;  // abort
}

// A fault in the program: what the run took goes back at once, straight
// into the vector table (the fault may have come in an interrupt handler,
// with DOS busy), one line says where, and the run ends with status 1. A
// fault in an IRQ's handler first acknowledges that IRQ: its in-service bit
// would block every IRQ of lower priority after the run. With DOS busy (a
// fault in an interrupt that came during a DOS call, or in INT 24h) nothing
// calls DOS before the exit: the line goes to the screen only, and a disk
// cache keeps writing straight through.
extern "C" [[noreturn]] void dos_fault(uint32_t number, uint32_t, uint32_t frame, uint32_t, uint32_t ss) {
  breaks_ignored = true;
  if (irq_running >= 0) acknowledge(irq_running);
  give_back(true);
  if (dos_busy()) {
    msdos::transcript_abandon();
    msdos::cache_forget();
  }
  x86::enable_interrupts();
  auto segment = static_cast<uint16_t>(ss);
  uint16_t ip = msdos::far_read16(segment, static_cast<uint16_t>(frame + 38));
  uint16_t cs = msdos::far_read16(segment, static_cast<uint16_t>(frame + 40));
  if (wherex() != 1) dos_printf("\n");
  const char *what = number == 0x00   ? "divide error"
                     : number == 0x06 ? "invalid opcode"
                     : number == 0x0C ? "stack fault"
                                      : "general protection fault";
  if (cs == code_segment())
    dos_printf("Program fault: %s at CS:%04X; the run is stopped.\n", what, ip);
  else
    dos_printf("Program fault: %s at %04X:%04X; the run is stopped.\n", what, cs, ip);
  dos_exit(1);
}

// Vector 0x0C or 0x0D: IRQ 4 or 5, or the fault that shares its vector. An
// IRQ is in service at the master 8259 while its handler runs; a fault is
// not. The IRQ goes on to the vector's previous owner.
extern "C" uint32_t dos_fault_or_irq(uint32_t number, uint32_t ax, uint32_t frame, uint32_t esp, uint32_t ss) {
  int irq = static_cast<int>(number) - 0x08;
  if (!(master_in_service() & 1 << irq)) dos_fault(number, ax, frame, esp, ss);
  int outer = irq_running;
  irq_running = irq;
  for (int i = 0; i < kFaults; ++i)
    if (fault_vectors[i] == static_cast<int>(number)) chain_intr(foreign(fault_found[i]));
  irq_running = outer;
  return ax;
}

namespace msdos {

void masks_init() { found_masks = common::Masks{x86::in8(0x21), x86::in8(0xA1)}; }

common::Masks masks_found() { return found_masks; }

void vectors_init() {
  uint32_t indos = far_answer(0x3400);  // AH=34h: where InDOS is
  indos_segment = static_cast<uint16_t>(indos >> 16);
  indos_offset = static_cast<uint16_t>(indos);
  // DOS puts both back from the PSP when the program ends.
  write_vector(0x23, far_address(dos_break_entry));
  write_vector(0x24, far_address(dos_critical_entry));
  // These not: every way out gives them back (give_back).
  for (int i = 0; i < kFaults; ++i) {
    fault_found[i] = read_vector(fault_vectors[i]);
    fault_taken[i] = true;
    write_vector(fault_vectors[i], far_address(fault_entries[i]));
  }
}

void leave_as_found() {
  breaks_ignored = true;
  give_back(false);
  cache_give_back();
}

void note_firmware_bank() { download_begun = true; }

}  // namespace msdos

isr_t getvect(int vector) {
  int irq = common::irq_of_vector(vector);
  uint32_t address = read_vector(vector);
  if (irq >= 0 && taken[irq] && address == far_address(entries[irq])) return handlers[irq];
  return foreign(address);
}

void setvect(int vector, isr_t handler) {
  if (!handler || is_foreign(handler)) {
    write_vector(vector, reinterpret_cast<uintptr_t>(handler));
    return;
  }
  int irq = common::irq_of_vector(vector);
  if (irq < 0) return;  // the system hooks IRQ vectors only
  if (!taken[irq]) {
    found[irq] = read_vector(vector);
    taken[irq] = true;
  }
  handlers[irq] = handler;
  write_vector(vector, far_address(entries[irq]));
}

void chain_intr(isr_t handler) {
  // Nobody had the vector (DOSBox leaves 0x70-0x77 empty): the interrupt is
  // acknowledged as a BIOS's default handler does, or its in-service bit
  // would block every IRQ of lower priority after the run.
  if (!handler) {
    if (irq_running >= 0) acknowledge(irq_running);
    return;
  }
  if (!is_foreign(handler)) {
    uint32_t flags = x86::irq_save();
    handler();
    x86::irq_restore(flags);
    return;
  }
  // As an interrupt enters: flags, then a return address for the handler's
  // IRET, interrupts off. The handler's address goes in registers: a
  // memory operand may be addressed through ESP, which the pushes move.
  auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handler));
  asm volatile(
      "pushfw\n\t"
      "cli\n\t"
      "pushw %%cs\n\t"
      "pushw $1f\n\t"
      "pushw %0\n\t"
      "pushw %1\n\t"
      "lretw\n"
      "1:"
      :
      : "r"(static_cast<uint16_t>(address >> 16)), "r"(static_cast<uint16_t>(address))
      : "cc", "memory");
}
