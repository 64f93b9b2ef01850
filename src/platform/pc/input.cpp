// Typed answers: the PS/2 keyboard, as DOS's console (a line typed with
// echo and backspace, taken a word at a time), and COM1, as redirected
// input (no echo). Ctrl+Z ends the input, as it does on DOS.
#include <stdint.h>

#include "cpu.h"
#include "pc.h"

namespace {

constexpr int END_OF_INPUT = 0x1A;

// Scan code set 1 (the 8042 translates), US layout: unshifted and shifted.
constexpr char kKeys[0x3A] = {
    0,   0x1B, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', '\b', '\t',
    'q', 'w',  'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', '\n', 0,   'a',  's',
    'd', 'f',  'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c',  'v',
    'b', 'n',  'm', ',', '.', '/', 0,   '*', 0,   ' ',
};
constexpr char kShifted[0x3A] = {
    0,   0x1B, '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', '\b', '\t',
    'Q', 'W',  'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', '\n', 0,   'A',  'S',
    'D', 'F',  'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C',  'V',
    'B', 'N',  'M', '<', '>', '?', 0,   '*', 0,   ' ',
};
// The keypad, 0x47-0x53, with Num Lock on as the BIOS sets it.
constexpr char kKeypad[13] = {'7', '8', '9', '-', '4', '5', '6', '+', '1', '2', '3', '0', '.'};

constexpr uint8_t SC_LSHIFT = 0x2A, SC_RSHIFT = 0x36, SC_CTRL = 0x1D, SC_CAPS = 0x3A;

// Filled by IRQ 1, emptied by the main flow.
constexpr int kRing = 64;
volatile char ring[kRing];
volatile int ring_head = 0;  // written by the handler
volatile int ring_tail = 0;  // written by the main flow

bool shift = false, ctrl = false, caps = false, extended = false;

void push_key(char ch) {
  int next = (ring_head + 1) % kRing;
  if (next == ring_tail) return;  // full: the key is lost, as with a BIOS
  ring[ring_head] = ch;
  ring_head = next;
}

char translate(uint8_t code) {
  if (extended) {
    extended = false;
    if (code == 0x1C) return '\n';  // keypad Enter
    if (code == 0x35) return '/';
    return 0;
  }
  if (code < 0x3A) {
    char ch = shift ? kShifted[code] : kKeys[code];
    if (caps && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    else if (caps && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ctrl && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) return static_cast<char>(ch & 0x1F);
    return ch;
  }
  if (code >= 0x47 && code <= 0x53) return kKeypad[code - 0x47];
  return 0;
}

// The keyboard's line, once typed; words are taken from it.
char line[128];
int line_length = 0;
int line_pos = 0;
bool line_ready = false;

int wait_keyboard_key() {
  for (;;) {
    int ch = pc::keyboard_read();
    if (ch >= 0) return ch;
    pc::wait_for_interrupt();
  }
}

void echo(char ch) {
  pc::screen_put_plain(static_cast<uint8_t>(ch));
  pc::screen_sync_cursor();
}

// DOS's buffered line input: echo, backspace, Enter ends the line.
void type_line(int first) {
  line_length = 0;
  line_pos = 0;
  for (int ch = first;; ch = wait_keyboard_key()) {
    if (ch == '\n' || ch == '\r') {
      echo('\n');
      line[line_length++] = '\n';
      break;
    }
    if (ch == '\b') {
      if (line_length > 0) {
        --line_length;
        echo('\b');
        echo(' ');
        echo('\b');
      }
      continue;
    }
    if (ch == END_OF_INPUT) {
      echo('^');
      echo('Z');
      echo('\n');
      line[line_length++] = static_cast<char>(END_OF_INPUT);
      break;
    }
    if (static_cast<uint8_t>(ch) < 0x20 && ch != '\t') continue;
    if (line_length < static_cast<int>(sizeof line) - 2) {
      line[line_length++] = static_cast<char>(ch);
      echo(static_cast<char>(ch));
    }
  }
  line_ready = true;
}

// The next character of input from either source, or -1 at its end.
int next_char() {
  for (;;) {
    if (line_ready) {
      if (line_pos < line_length) {
        char ch = line[line_pos++];
        return ch == END_OF_INPUT ? -1 : static_cast<uint8_t>(ch);
      }
      line_ready = false;
    }
    int s = pc::serial_read();
    if (s >= 0) return (s == END_OF_INPUT || s == 0x04) ? -1 : s;
    int k = pc::keyboard_read();
    if (k >= 0) {
      type_line(k);
      continue;
    }
    // Polled without a pause, so COM1's 16-byte FIFO cannot overflow.
    asm volatile("pause");
  }
}

bool is_space(int ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

}  // namespace

namespace pc {

void keyboard_irq() {
  if (!(in8(0x64) & 0x01)) return;
  uint8_t code = in8(0x60);
  if (code == 0xE0) {
    extended = true;
    return;
  }
  bool release = (code & 0x80) != 0;
  code &= 0x7F;
  if (code == SC_LSHIFT || code == SC_RSHIFT) {
    if (!extended) shift = !release;
    extended = false;
    return;
  }
  if (code == SC_CTRL) {
    ctrl = !release;
    extended = false;
    return;
  }
  if (release) {
    extended = false;
    return;
  }
  if (code == SC_CAPS) {
    caps = !caps;
    return;
  }
  char ch = translate(code);
  if (ch) push_key(ch);
}

int keyboard_read() {
  if (ring_tail == ring_head) return -1;
  char ch = ring[ring_tail];
  ring_tail = (ring_tail + 1) % kRing;
  return static_cast<uint8_t>(ch);
}

// Skips white space and reads one word: at most size - 1 characters and a
// NUL, the rest of a longer word dropped. 0 at the end of the input.
int input_read_word(char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int ch = next_char();
  while (ch >= 0 && is_space(ch)) ch = next_char();
  if (ch < 0) return 0;
  int n = 0;
  while (ch >= 0 && !is_space(ch)) {
    if (n < size - 1) buffer[n++] = static_cast<char>(ch);
    ch = next_char();
  }
  buffer[n] = '\0';
  return 1;
}

}  // namespace pc
