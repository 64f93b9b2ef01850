// Direct hardware access: the ports as they are, and real memory at
// segment * 16 + offset (no paging, flat segments from 0).
#include <stdint.h>

#include "platform/hw.h"
#include "platform/x86/cpu.h"

uint8_t inportb(uint16_t port) { return x86::in8(port); }
void outportb(uint16_t port, uint8_t value) { x86::out8(port, value); }
uint16_t inport(uint16_t port) { return x86::in16(port); }
void outport(uint16_t port, uint16_t value) { x86::out16(port, value); }

namespace {
volatile uint8_t *real_memory(uint16_t segment, uint16_t offset) {
  return reinterpret_cast<volatile uint8_t *>(static_cast<uintptr_t>(segment) * 16 + offset);
}
}  // namespace

uint8_t peekb(uint16_t segment, uint16_t offset) { return *real_memory(segment, offset); }
void pokeb(uint16_t segment, uint16_t offset, uint8_t value) { *real_memory(segment, offset) = value; }
