// Ports as they are, and far memory at segment:offset.
#include <stdint.h>

#include "platform/common/firmware_bank.h"
#include "platform/hw.h"
#include "platform/msdos/msdos.h"
#include "platform/x86/cpu.h"

namespace {

// The packet's words follow a PACKET command (0xA0) on a channel's command
// register: the first word's low byte is the operation code, the second's
// byte 2, which together tell when a download begins (vectors.cpp).
int packet_word = -1;  // of the packet being written; -1 outside one
uint8_t packet_opcode = 0;

bool is_command_register(uint16_t port) { return port == 0x1F7 || port == 0x177; }
bool is_data_register(uint16_t port) { return port == 0x1F0 || port == 0x170; }

}  // namespace

uint8_t inportb(uint16_t port) { return x86::in8(port); }

void outportb(uint16_t port, uint8_t value) {
  if (is_command_register(port)) packet_word = value == 0xA0 ? 0 : -1;
  x86::out8(port, value);
}

uint16_t inport(uint16_t port) { return x86::in16(port); }

void outport(uint16_t port, uint16_t value) {
  if (packet_word >= 0 && is_data_register(port)) {
    if (packet_word == 0) {
      packet_opcode = static_cast<uint8_t>(value);
      packet_word = 1;
    } else {
      packet_word = -1;
      if (common::is_firmware_bank(packet_opcode, static_cast<uint8_t>(value))) msdos::note_firmware_bank();
    }
  }
  x86::out16(port, value);
}

uint8_t peekb(uint16_t segment, uint16_t offset) { return msdos::far_read8(segment, offset); }
void pokeb(uint16_t segment, uint16_t offset, uint8_t value) { msdos::far_write8(segment, offset, value); }
