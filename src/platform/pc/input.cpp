// Typed answers: the PS/2 keyboard, as DOS's console (a line typed with
// echo and backspace, taken a word at a time), and COM1, as redirected
// input (no echo). Ctrl+Z ends the input, as it does on DOS.
#include <stdint.h>

#include "platform/pc/pc.h"
#include "platform/x86/cpu.h"
#include "platform/x86/typing.h"

namespace {

// Characters typed, filled by IRQ 1 and emptied by the main flow.
constexpr int kRing = 64;
volatile char ring[kRing];
volatile int ring_head = 0;  // written by the handler only
volatile int ring_tail = 0;  // written by the main flow only
x86::KeyState keys;

// The keyboard's line once typed; words are taken from it.
x86::LineEditor editor;
int line_pos = 0;
bool line_ready = false;

void echo(char ch) {
  x86::screen_put_plain(static_cast<uint8_t>(ch));
  x86::screen_sync_cursor();
}

void type_line(int first) {
  editor = x86::LineEditor{};
  for (int key = first;; key = pc::keyboard_read()) {
    if (key >= 0) x86::line_editor_key(editor, key, echo);
    if (editor.done) break;
    if (key < 0) asm volatile("pause");
  }
  line_pos = 0;
  line_ready = true;
}

// The next character from either source, or -1 at the end of the input.
int next_char() {
  for (;;) {
    if (line_ready) {
      if (line_pos < editor.length) {
        char ch = editor.line[line_pos++];
        return ch == common::kEndOfInput ? -1 : static_cast<uint8_t>(ch);
      }
      line_ready = false;
    }
    int s = pc::serial_read();
    if (s >= 0) return (s == common::kEndOfInput || s == 0x04) ? -1 : s;
    int k = pc::keyboard_read();
    if (k >= 0) {
      type_line(k);
      continue;
    }
    // Polled without a pause, so COM1's 16-byte FIFO cannot overflow.
    asm volatile("pause");
  }
}

}  // namespace

namespace pc {

void keyboard_irq() {
  if (!(x86::in8(0x64) & 0x01)) return;
  int ch = x86::key_from_scancode(keys, x86::in8(0x60));
  if (ch < 0) return;
  int next = (ring_head + 1) % kRing;
  if (next == ring_tail) return;  // full: the key is lost, as with a BIOS
  ring[ring_head] = static_cast<char>(ch);
  ring_head = next;
}

int keyboard_read() {
  if (ring_tail == ring_head) return -1;
  char ch = ring[ring_tail];
  ring_tail = (ring_tail + 1) % kRing;
  return static_cast<uint8_t>(ch);
}

}  // namespace pc

int x86::input_read_word(char *buffer, int size) { return common::read_word(next_char, buffer, size); }
