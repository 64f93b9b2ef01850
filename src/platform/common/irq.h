// The PC's sixteen IRQ lines and their interrupt vectors as the BIOS sets
// the 8259s up in real mode: the master's lines at 08h-0Fh, the slave's at
// 70h-77h. A fact of the PC, so the simulated PC uses it too.
#pragma once

namespace common {

// The IRQ a vector serves, or -1 for a vector of no IRQ.
constexpr int irq_of_vector(int vector) {
  if (vector >= 0x08 && vector <= 0x0F) return vector - 0x08;
  if (vector >= 0x70 && vector <= 0x77) return vector - 0x70 + 8;
  return -1;
}

constexpr int vector_of_irq(int irq) { return irq < 8 ? 0x08 + irq : 0x70 + irq - 8; }

}  // namespace common
