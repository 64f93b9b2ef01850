// COM1 at 0x3F8: 115200 baud, 8 data bits, no parity, one stop bit, polled.
#include <stdint.h>

#include "platform/pc/pc.h"
#include "platform/x86/cpu.h"

namespace {

constexpr uint16_t COM1 = 0x3F8;
constexpr uint16_t DATA = COM1 + 0;
constexpr uint16_t IER = COM1 + 1;
constexpr uint16_t DIVISOR_LOW = COM1 + 0;
constexpr uint16_t DIVISOR_HIGH = COM1 + 1;
constexpr uint16_t FCR = COM1 + 2;
constexpr uint16_t LCR = COM1 + 3;
constexpr uint16_t MCR = COM1 + 4;
constexpr uint16_t LSR = COM1 + 5;
constexpr uint16_t SCRATCH = COM1 + 7;

constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_THR_EMPTY = 0x20;

// A UART that never drains (a broken chip, a stalled emulator) must not
// hang the program: a byte waits a second at most, and after one such wait
// the line is given up. Timed by the PIT's counter, so this also works with
// interrupts off, as at the end of a run.
constexpr uint32_t kSendWait = pc::PIT_HZ;

bool wait_until_ready() {
  uint16_t last = pc::timer_counter();
  uint32_t waited = 0;
  while (!(x86::in8(LSR) & LSR_THR_EMPTY)) {
    uint16_t now = pc::timer_counter();
    waited += static_cast<uint16_t>(last - now);  // counts down, wraps at 65536
    last = now;
    if (waited > kSendWait) return false;
  }
  return true;
}

bool present = false;

}  // namespace

namespace pc {

void serial_init() {
  // The scratch register holds what is written only where a UART is.
  x86::out8(SCRATCH, 0x5A);
  if (x86::in8(SCRATCH) != 0x5A) return;
  x86::out8(SCRATCH, 0xA5);
  if (x86::in8(SCRATCH) != 0xA5) return;
  present = true;
  x86::out8(IER, 0x00);          // polled: no interrupts
  x86::out8(LCR, 0x80);          // divisor latch
  x86::out8(DIVISOR_LOW, 0x01);  // 115200 baud
  x86::out8(DIVISOR_HIGH, 0x00);
  x86::out8(LCR, 0x03);  // 8N1
  x86::out8(FCR, 0xC7);  // FIFOs on and cleared
  x86::out8(MCR, 0x03);  // DTR, RTS; OUT2 stays off, so the UART raises no IRQ 4
}

bool serial_present() { return present; }

void serial_write(const char *text, int length) {
  if (!present) return;
  for (int i = 0; i < length; ++i) {
    if (!wait_until_ready()) {
      present = false;
      return;
    }
    x86::out8(DATA, static_cast<uint8_t>(text[i]));
  }
}

int serial_read() {
  if (!present || !(x86::in8(LSR) & LSR_DATA_READY)) return -1;
  return x86::in8(DATA);
}

}  // namespace pc
