// The interrupt vector table: 256 handlers, filled with the BIOS defaults.
#pragma once
#include <array>

#include "platform/hw.h"

namespace sim {

class VectorTable {
 public:
  VectorTable();

  isr_t get(int vector) const;
  void set(int vector, isr_t handler);

  // The BIOS's own handler of a vector: for an IRQ vector (0x08-0x0F,
  // 0x70-0x77) one that acknowledges the controllers (IRQ 14's also sets
  // 0040:008E to 0xFF); for any other vector one that just returns.
  static isr_t bios_default(int vector);

 private:
  std::array<isr_t, 256> table_{};
};

}  // namespace sim
