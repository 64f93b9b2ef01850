#include "platform/sim/vector_table.h"

#include <utility>

#include "platform/common/irq.h"
#include "platform/sim/hardware.h"
#include "platform/sim/machine.h"

namespace sim {

namespace {

// Handlers take no argument, so each IRQ needs its own instantiation to know its number.
template <int Irq>
void bios_irq_handler() {
  Machine::current().hw().bios_interrupt(Irq);
}

void bios_iret() {}

template <int... Irq>
constexpr std::array<isr_t, 16> make_irq_handlers(std::integer_sequence<int, Irq...>) {
  return {&bios_irq_handler<Irq>...};
}

constexpr std::array<isr_t, 16> kBiosIrq = make_irq_handlers(std::make_integer_sequence<int, 16>{});

}  // namespace

isr_t VectorTable::bios_default(int vector) {
  int irq = common::irq_of_vector(vector);
  return irq < 0 ? &bios_iret : kBiosIrq[static_cast<size_t>(irq)];
}

VectorTable::VectorTable() {
  for (int v = 0; v < 256; ++v) table_[static_cast<size_t>(v)] = bios_default(v);
}

// Only the low eight bits count, which keeps the index in range: 0x108 reads entry 0x08.
isr_t VectorTable::get(int vector) const { return table_[static_cast<size_t>(vector & 0xFF)]; }

void VectorTable::set(int vector, isr_t handler) { table_[static_cast<size_t>(vector & 0xFF)] = handler; }

}  // namespace sim
