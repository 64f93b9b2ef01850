/*
 * Answers the platform's calls from one global state, with no hardware and no real time. Port,
 * memory, file-read and clock calls go through after_call, which moves the virtual clock, counts
 * down to the script's next interrupt and may run an installed handler before the call returns.
 * IDE register reads and interrupt gaps take bytes from the same script in the order they happen,
 * so one call more or fewer can shift what later ones get. reset starts a run but keeps the file,
 * so set_file may come before or after it.
 */
#include "fake_pc.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/hw.h"

namespace fakepc {
namespace {

constexpr int64_t kCallCost = 1;          // microseconds a platform call costs
constexpr int64_t kClockReadCost = 1000;  // a clock read: what a spinning pass costs
constexpr uint8_t kNoMoreInterrupts = 0xFF;

struct State {
  std::vector<uint8_t> script;
  size_t at = 0;
  int64_t now = 0;
  // IRQ 14 starts open and IRQ 15 masked: 0x8F has bit 6 clear and bit 7 set, and 0xB8 leaves the
  // master's bit 2, the slave's line, clear.
  uint8_t master_imr = 0xB8, slave_imr = 0x8F;
  isr_t vectors[256] = {};
  uint8_t bios_flag = 0;
  int irq_countdown = 0;             // platform calls until the script's next interrupt; 0 none
  bool pending[2] = {false, false};  // IRQ 14, IRQ 15 requested
  int channel = 0;                   // of the last IDE port touched
  bool in_handler = false;
  uint8_t slave_in_service = 0;  // the slave's ISR while a handler of its line runs
  Counters counters;
  std::vector<uint8_t> file;
  int64_t fail_reads_at = -1;
  uint32_t position = 0;
  bool open = false;
};

State s;

bool next_byte(uint8_t &value) {
  if (s.at >= s.script.size()) return false;
  value = s.script[s.at++];
  ++s.counters.script_bytes;
  return true;
}

void schedule_next_interrupt() {
  uint8_t gap;
  if (!next_byte(gap) || gap == kNoMoreInterrupts) {
    s.irq_countdown = 0;
    return;
  }
  // A gap of 0 means the very next call; adding 1 keeps 0 free for no interrupt.
  s.irq_countdown = gap + 1;
}

int ide_channel_of(uint16_t port) {
  if ((port >= 0x1F0 && port <= 0x1F7) || port == 0x3F6 || port == 0x3F7) return 0;
  if ((port >= 0x170 && port <= 0x177) || port == 0x376 || port == 0x377) return 1;
  return -1;
}

// A handler's own port calls come back here through after_call; the first test keeps handlers from
// nesting, and what is requested meanwhile stays pending.
void deliver() {
  if (s.in_handler) return;
  for (int c = 0; c < 2; ++c) {
    uint8_t bit = c == 0 ? 0x40 : 0x80;
    // A masked request is kept until its mask opens; master bit 2 holds back both lines.
    if (!s.pending[c] || (s.slave_imr & bit) || (s.master_imr & 0x04)) continue;
    // Cleared before the handler runs, so a new request raised during it is not lost; with no
    // handler installed the request is dropped.
    s.pending[c] = false;
    isr_t handler = s.vectors[c == 0 ? 0x76 : 0x77];
    if (!handler) continue;
    s.in_handler = true;
    s.slave_in_service = bit;
    handler();
    s.slave_in_service = 0;
    s.in_handler = false;
  }
}

// Every platform call: time moves on, the script's interrupt may come, and
// an unmasked request is delivered as the CPU would after the instruction.
void after_call(int64_t cost) {
  s.now += cost;
  if (s.irq_countdown > 0 && --s.irq_countdown == 0) {
    s.pending[s.channel] = true;
    ++s.counters.interrupts;
    // The next gap is read before deliver, ahead of the bytes the handler's register reads may
    // take.
    schedule_next_interrupt();
  }
  deliver();
}

}  // namespace

void reset(const uint8_t *script, size_t size) {
  std::vector<uint8_t> file = std::move(s.file);
  int64_t fail_at = s.fail_reads_at;
  s = State{};
  s.file = std::move(file);
  s.fail_reads_at = fail_at;
  s.script.assign(script, script + size);
  schedule_next_interrupt();
}

void set_file(const uint8_t *bytes, size_t size, int64_t fail_reads_at) {
  s.file.assign(bytes, bytes + size);
  s.fail_reads_at = fail_reads_at;
  s.position = 0;
}

int64_t now_us() { return s.now; }
const Counters &counters() { return s.counters; }
uint8_t slave_mask() { return s.slave_imr; }
uint8_t master_mask() { return s.master_imr; }
bool handler_installed(int vector) { return s.vectors[vector & 0xFF] != nullptr; }

}  // namespace fakepc

using fakepc::s;

uint8_t inportb(uint16_t port) {
  uint8_t value = 0;
  switch (port) {
    case 0x21: value = s.master_imr; break;
    case 0xA1: value = s.slave_imr; break;
    case 0x20: value = 0; break;
    case 0xA0: value = s.slave_in_service; break;
    default: {
      int c = fakepc::ide_channel_of(port);
      if (c >= 0) {
        s.channel = c;
        if (!fakepc::next_byte(value)) value = 0;
      } else {
        value = 0xFF;
      }
    }
  }
  // The value is already fixed here, so a handler run by this call cannot change what the caller
  // gets.
  fakepc::after_call(fakepc::kCallCost);
  return value;
}

void outportb(uint16_t port, uint8_t value) {
  if (port == 0x21)
    s.master_imr = value;
  else if (port == 0xA1)
    s.slave_imr = value;
  else if (int c = fakepc::ide_channel_of(port); c >= 0)
    s.channel = c;
  // A mask opened by this write lets a waiting request in before outportb returns; a write to 0x20
  // or 0xA0 only costs time.
  fakepc::after_call(fakepc::kCallCost);
}

uint16_t inport(uint16_t port) {
  if (int c = fakepc::ide_channel_of(port); c >= 0) s.channel = c;
  ++s.counters.data_words_read;
  fakepc::after_call(fakepc::kCallCost);
  return 0xA55A;  // the data's content is not the engine's concern
}

void outport(uint16_t port, uint16_t) {
  if (int c = fakepc::ide_channel_of(port); c >= 0) s.channel = c;
  ++s.counters.data_words_written;
  fakepc::after_call(fakepc::kCallCost);
}

isr_t getvect(int vector) { return s.vectors[vector & 0xFF]; }
void setvect(int vector, isr_t handler) {
  s.vectors[vector & 0xFF] = handler;
  fakepc::after_call(fakepc::kCallCost);
}
void chain_intr(isr_t handler) {
  if (handler) handler();
}

uint8_t peekb(uint16_t segment, uint16_t offset) {
  uint8_t value = (segment == 0x40 && offset == 0x8E) ? s.bios_flag : 0;
  fakepc::after_call(fakepc::kCallCost);
  return value;
}

void pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
  if (segment == 0x40 && offset == 0x8E) s.bios_flag = value;
  fakepc::after_call(fakepc::kCallCost);
}

int dos_open(const char *, int *handle) {
  s.open = true;
  s.position = 0;
  *handle = 5;
  return 1;
}

int32_t dos_read(int, void *buffer, uint16_t count) {
  fakepc::after_call(fakepc::kCallCost);
  // Only where the read starts counts: with fail_reads_at 40960, a 40960-byte read from 0 succeeds
  // and the next returns -1.
  if (s.fail_reads_at >= 0 && s.position >= s.fail_reads_at) return -1;
  // Also guards the subtraction below, which would wrap after a seek past the end.
  if (s.position >= s.file.size()) return 0;
  size_t n = s.file.size() - s.position;
  if (n > count) n = count;
  std::memcpy(buffer, s.file.data() + s.position, n);
  s.position += static_cast<uint32_t>(n);
  return static_cast<int32_t>(n);
}

void dos_seek(int, uint32_t offset) { s.position = offset; }
uint32_t dos_filelength(int) { return static_cast<uint32_t>(s.file.size()); }
void dos_close(int) { s.open = false; }

void clrscr(void) {}
void textcolor(int) {}

static int format_and_drop(const char *format, va_list args) {
  char text[512];
  return std::vsnprintf(text, sizeof text, format, args);
}

int cprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = format_and_drop(format, args);
  va_end(args);
  return n;
}

int dos_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = format_and_drop(format, args);
  va_end(args);
  return n;
}

int wherex(void) { return 1; }
int wherey(void) { return 1; }
void gotoxy(int, int) {}
int read_word(char *buffer, int size) {
  if (size > 0) buffer[0] = 0;
  return 0;
}

// Each read itself costs 1 ms, so a loop waiting on the clock ends: 55 reads from 0 give 55000 us,
// and 55000 * 18.2 / 1e6 is just over 1 tick.
int32_t bios_ticks(void) {
  fakepc::after_call(fakepc::kClockReadCost);
  return static_cast<int32_t>(static_cast<double>(s.now) * 18.2 / 1e6);
}

// However long the delay, it takes just 1 off the interrupt countdown, as any single call does.
void delay(uint16_t milliseconds) { fakepc::after_call(static_cast<int64_t>(milliseconds) * 1000); }

void dos_exit(int status) { throw fakepc::Exit{status}; }
