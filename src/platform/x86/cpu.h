// The few processor instructions the bare PC needs, as inline functions.
#pragma once
#include <stdint.h>

namespace x86 {

inline uint8_t in8(uint16_t port) {
  uint8_t v;
  asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
  return v;
}
inline void out8(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "Nd"(port)); }
inline uint16_t in16(uint16_t port) {
  uint16_t v;
  asm volatile("inw %1, %0" : "=a"(v) : "Nd"(port));
  return v;
}
inline void out16(uint16_t port, uint16_t v) { asm volatile("outw %0, %1" : : "a"(v), "Nd"(port)); }

// Interrupt flag: saved and cleared, then put back as it was.
inline uint32_t irq_save() {
  uint32_t flags;
  asm volatile("pushfl; popl %0; cli" : "=r"(flags) : : "memory");
  return flags;
}
inline void irq_restore(uint32_t flags) { asm volatile("pushl %0; popfl" : : "r"(flags) : "memory", "cc"); }
inline void enable_interrupts() { asm volatile("sti" : : : "memory"); }
[[noreturn]] inline void halt_forever() {
  for (;;) asm volatile("cli; hlt");
}

// Restarts the PC: the keyboard controller's reset line, and should that
// not act, a triple fault (an empty interrupt table, then an interrupt).
[[noreturn]] inline void restart() {
  for (int i = 0; i < 0x10000 && (in8(0x64) & 0x02); ++i) asm volatile("pause");  // its input buffer empty
  out8(0x64, 0xFE);
  for (int i = 0; i < 0x100000; ++i) asm volatile("pause");
  struct [[gnu::packed]] {
    uint16_t limit;
    uint32_t base;
  } empty_idt{0, 0};
  asm volatile("lidt %0; int3" : : "m"(empty_idt));
  halt_forever();
}

inline void cpuid(uint32_t leaf, uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d) {
  asm volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(0));
}

}  // namespace x86
