// The hardware functions of the platform interface on the simulated PC.
// Every call costs virtual time, tells the clock whether it only looked
// (a poll) or did something (activity), and ends with the interrupts that
// became due being delivered.
#include "platform/hw.h"
#include "platform/sim/hardware.h"
#include "platform/sim/machine.h"

namespace {

constexpr host::Nanos kPortCost = 1 * host::kMicro;
constexpr host::Nanos kVectorCost = 1 * host::kMicro;
constexpr host::Nanos kMemoryCost = 1 * host::kMicro / 4;

sim::Machine &begin(host::Nanos cost, bool poll) {
  sim::Machine &m = sim::Machine::current();
  host::Clock &clock = m.clock();
  clock.spend(cost);
  if (poll)
    clock.poll();
  else
    clock.activity();
  return m;
}

}  // namespace

uint8_t inportb(uint16_t port) {
  sim::Machine &m = begin(kPortCost, true);
  uint8_t value = m.hw().read8(port);
  m.after_call();
  return value;
}

void outportb(uint16_t port, uint8_t value) {
  sim::Machine &m = begin(kPortCost, false);
  m.hw().write8(port, value);
  m.after_call();
}

uint16_t inport(uint16_t port) {
  sim::Machine &m = begin(kPortCost, false);
  uint16_t value = m.hw().read16(port);
  m.after_call();
  return value;
}

void outport(uint16_t port, uint16_t value) {
  sim::Machine &m = begin(kPortCost, false);
  m.hw().write16(port, value);
  m.after_call();
}

isr_t getvect(int vector) {
  sim::Machine &m = begin(kVectorCost, false);
  isr_t handler = m.hw().get_vector(vector);
  m.after_call();
  return handler;
}

void setvect(int vector, isr_t handler) {
  sim::Machine &m = begin(kVectorCost, false);
  m.hw().set_vector(vector, handler);
  m.after_call();
}

void chain_intr(isr_t handler) {
  sim::Machine &m = begin(kVectorCost, false);
  m.hw().chain(handler);
  m.after_call();
}

uint8_t peekb(uint16_t segment, uint16_t offset) {
  sim::Machine &m = begin(kMemoryCost, true);
  uint8_t value = m.hw().peek(segment, offset);
  m.after_call();
  return value;
}

void pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
  sim::Machine &m = begin(kMemoryCost, true);
  m.hw().poke(segment, offset, value);
  m.after_call();
}
