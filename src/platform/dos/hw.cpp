// Ports as they are, and far memory at segment:offset.
#include <stdint.h>

#include "msdos.h"
#include "platform/x86/cpu.h"
#include "platform/hw.h"

namespace {

// The packet's first word follows a PACKET command (0xA0) on a channel's
// command register; its low byte is the operation code, which tells when a
// download begins (vectors.cpp).
bool packet_next = false;

bool is_command_register(uint16_t port) { return port == 0x1F7 || port == 0x177; }
bool is_data_register(uint16_t port) { return port == 0x1F0 || port == 0x170; }

}  // namespace

uint8_t inportb(uint16_t port) { return x86::in8(port); }

void outportb(uint16_t port, uint8_t value) {
  if (is_command_register(port)) packet_next = value == 0xA0;
  x86::out8(port, value);
}

uint16_t inport(uint16_t port) { return x86::in16(port); }

void outport(uint16_t port, uint16_t value) {
  if (packet_next && is_data_register(port)) {
    packet_next = false;
    msdos::note_packet_opcode(static_cast<uint8_t>(value));
  }
  x86::out16(port, value);
}

uint8_t peekb(uint16_t segment, uint16_t offset) { return msdos::far_read8(segment, offset); }
void pokeb(uint16_t segment, uint16_t offset, uint8_t value) { msdos::far_write8(segment, offset, value); }
