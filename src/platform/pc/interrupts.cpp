// The IDT, the two 8259s and the vector table behind getvect and setvect.
// Every vector enters through an assembly stub that saves all state (the
// general registers, the segment registers and the x87) and calls the
// vector's handler, a plain `void (*)(void)`, so the system's handlers run
// as they would on DOS.
#include <stdint.h>

#include "platform/dos.h"
#include "platform/hw.h"
#include "platform/pc/pc.h"
#include "platform/x86/cpu.h"

// 256 stubs. The CPU pushes an error code for some exceptions; the others
// push a zero in its place, so every frame looks the same.
asm(R"(
  .section .rodata.vectors, "a"
  .p2align 2
  .globl pc_vector_stubs
pc_vector_stubs:

  .section .text.vectors, "ax"
  .set vector, 0
  .rept 256
1:
  .if (vector == 8) | ((vector >= 10) & (vector <= 14)) | (vector == 17) | (vector == 21) | (vector == 29) | (vector == 30)
  .else
  pushl $0
  .endif
  pushl $vector
  jmp pc_interrupt_common
  .pushsection .rodata.vectors, "a"
  .long 1b
  .popsection
  .set vector, vector + 1
  .endr

pc_interrupt_common:
  pushal
  pushl %ds
  pushl %es
  pushl %fs
  pushl %gs
  movl $0x10, %eax
  movw %ax, %ds
  movw %ax, %es
  subl $108, %esp
  fnsave (%esp)
  cld
  movl %esp, %ebx
  leal 108(%esp), %eax
  andl $-16, %esp
  pushl %eax
  pushl %eax
  pushl %eax
  pushl %eax
  call pc_interrupt
  movl %ebx, %esp
  frstor (%esp)
  addl $108, %esp
  popl %gs
  popl %fs
  popl %es
  popl %ds
  popal
  addl $8, %esp
  iretl
)");

namespace {

struct Frame {
  uint32_t gs, fs, es, ds;
  uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
  uint32_t vector, error;
  uint32_t eip, cs, eflags;
};

struct [[gnu::packed]] Gate {
  uint16_t offset_low;
  uint16_t selector;
  uint8_t zero;
  uint8_t type;
  uint16_t offset_high;
};

struct [[gnu::packed]] DescriptorPointer {
  uint16_t limit;
  uint32_t base;
};

alignas(8) Gate idt[256];

// The handler each vector calls; written by setvect at any moment, read by
// the stubs: volatile, one aligned word each.
isr_t volatile vectors[256];

constexpr uint8_t PIC_EOI = 0x20;
constexpr uint8_t MASTER_BASE = 0x20;  // apart from the CPU's exceptions
constexpr uint8_t SLAVE_BASE = 0x70;   // where a DOS PC has it

void eoi_master() { x86::out8(0x20, PIC_EOI); }
void eoi_slave_master() {
  x86::out8(0xA0, PIC_EOI);
  x86::out8(0x20, PIC_EOI);
}

// The BIOS's default handlers.
void irq0_default() {
  pc::timer_tick();
  eoi_master();
}
void irq1_default() {
  pc::keyboard_irq();
  eoi_master();
}
void master_default() { eoi_master(); }
// IRQ 7 also stands for a spurious interrupt, which must not be acknowledged.
void irq7_default() {
  x86::out8(0x20, 0x0B);
  if (x86::in8(0x20) & 0x80) eoi_master();
}
void slave_default() { eoi_slave_master(); }
// A non-maskable interrupt (a parity or watchdog signal) must not end a
// run in the middle of a flash write: it is let pass.
void nmi_default() {}
// IRQ 14: the fixed-disk interrupt flag at 0040:008E, as the BIOS's INT 76h.
void irq14_default() {
  pokeb(0x0040, 0x008E, 0xFF);
  eoi_slave_master();
}

const char *const exception_names[32] = {"divide error",
                                         "debug",
                                         "NMI",
                                         "breakpoint",
                                         "overflow",
                                         "bound range",
                                         "invalid opcode",
                                         "no x87",
                                         "double fault",
                                         "x87 segment overrun",
                                         "invalid TSS",
                                         "segment not present",
                                         "stack fault",
                                         "general protection",
                                         "page fault",
                                         "reserved",
                                         "x87 error",
                                         "alignment check",
                                         "machine check",
                                         "SIMD error",
                                         "virtualization",
                                         "control protection",
                                         "reserved",
                                         "reserved",
                                         "reserved",
                                         "reserved",
                                         "reserved",
                                         "reserved",
                                         "hypervisor",
                                         "VMM communication",
                                         "security",
                                         "reserved"};

[[noreturn]] void cpu_exception(const Frame &f) {
  textcolor(4);
  cprintf("\r\nCPU exception %u (%s) at %08X, error %X\r\n", f.vector, exception_names[f.vector], f.eip, f.error);
  dos_printf("eax %08X ebx %08X ecx %08X edx %08X\n", f.eax, f.ebx, f.ecx, f.edx);
  dos_printf("esi %08X edi %08X ebp %08X esp %08X\n", f.esi, f.edi, f.ebp, f.esp);
  pc::finish(3);
}

}  // namespace

extern "C" void pc_interrupt(Frame *frame) {
  uint32_t v = frame->vector & 0xFF;
  isr_t handler = vectors[v];
  if (handler)
    handler();
  else if (v < 32)
    cpu_exception(*frame);
}

namespace pc {

extern "C" const uint32_t pc_vector_stubs[256];

void interrupts_init() {
  const uint32_t *stubs = pc_vector_stubs;
  for (int v = 0; v < 256; ++v) {
    Gate &g = idt[v];
    g.offset_low = static_cast<uint16_t>(stubs[v]);
    g.offset_high = static_cast<uint16_t>(stubs[v] >> 16);
    g.selector = 0x08;
    g.zero = 0;
    g.type = 0x8E;  // present, ring 0, 32-bit interrupt gate: IF cleared on entry
    vectors[v] = nullptr;
  }
  vectors[2] = nmi_default;
  vectors[MASTER_BASE + 0] = irq0_default;
  vectors[MASTER_BASE + 1] = irq1_default;
  for (int irq = 2; irq < 7; ++irq) vectors[MASTER_BASE + irq] = master_default;
  vectors[MASTER_BASE + 7] = irq7_default;
  for (int irq = 8; irq < 16; ++irq) vectors[SLAVE_BASE + irq - 8] = slave_default;
  vectors[SLAVE_BASE + 6] = irq14_default;
  DescriptorPointer idtr{sizeof idt - 1, reinterpret_cast<uint32_t>(&idt)};
  asm volatile("lidt %0" : : "m"(idtr));
}

void pic_init(PicMasks bios) {
  // ICW1 edge-triggered, cascaded, ICW4 follows; ICW2 the base; ICW3 the
  // cascade on line 2; ICW4 8086 mode, normal EOI.
  x86::out8(0x20, 0x11);
  x86::out8(0xA0, 0x11);
  x86::out8(0x21, MASTER_BASE);
  x86::out8(0xA1, SLAVE_BASE);
  x86::out8(0x21, 0x04);
  x86::out8(0xA1, 0x02);
  x86::out8(0x21, 0x01);
  x86::out8(0xA1, 0x01);
  // Set-up clears the masks: the BIOS's go back, with the tick, the
  // keyboard and the cascade on whatever the BIOS chose.
  x86::out8(0x21, static_cast<uint8_t>(bios.master & ~0x07));
  x86::out8(0xA1, bios.slave);
}

}  // namespace pc

isr_t getvect(int vector) { return vectors[vector & 0xFF]; }

void setvect(int vector, isr_t handler) { vectors[vector & 0xFF] = handler; }

void chain_intr(isr_t handler) {
  if (!handler) return;
  // As an interrupt enters: interrupts off for the handler, then as before.
  uint32_t flags = x86::irq_save();
  handler();
  x86::irq_restore(flags);
}
