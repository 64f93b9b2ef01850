// One reading of the tick clock's parts (pit.h) from the hardware: the tick
// count, channel 0 by read-back, and IRQ 0 from the master 8259's IRR, with
// interrupts held so that they belong together. The channel is only read.
#pragma once
#include <stdint.h>

#include "platform/x86/cpu.h"
#include "platform/x86/pit.h"

namespace x86 {

template <class Ticks>
pit::Reading read_pit(Ticks ticks) {
  uint32_t flags = irq_save();
  pit::Reading r;
  r.ticks = ticks();
  out8(pit::kCommand, pit::kReadBackChannel0);
  r.status = in8(pit::kChannel0);
  uint16_t low = in8(pit::kChannel0);
  uint16_t high = in8(pit::kChannel0);
  r.count = static_cast<uint16_t>(high << 8 | low);
  out8(0x20, 0x0A);  // OCW3: the next read of 0x20 is the IRR
  r.irq_pending = (in8(0x20) & 0x01) != 0;
  irq_restore(flags);
  return r;
}

}  // namespace x86
