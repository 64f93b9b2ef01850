/*
 * Turns scan code bytes into characters, and characters into one edited line, with the state kept
 * in structs the caller owns. key_from_scancode takes one byte a call, in order of arrival,
 * because modifiers and a prefix byte carry over in KeyState. line_editor_key takes one key a
 * call, updates the LineEditor and shows the change through the echo callback, until done is set.
 */
#include "platform/x86/typing.h"

namespace x86 {

namespace {

constexpr char kKeys[0x3A] = {
    0,    0x1B, '1', '2',  '3', '4', '5', '6', '7',  '8', '9', '0', '-', '=', '\b', '\t', 'q', 'w', 'e', 'r',
    't',  'y',  'u', 'i',  'o', 'p', '[', ']', '\n', 0,   'a', 's', 'd', 'f', 'g',  'h',  'j', 'k', 'l', ';',
    '\'', '`',  0,   '\\', 'z', 'x', 'c', 'v', 'b',  'n', 'm', ',', '.', '/', 0,    '*',  0,   ' ',
};
constexpr char kShifted[0x3A] = {
    0,   0x1B, '!', '@', '#', '$', '%', '^', '&',  '*', '(', ')', '_', '+', '\b', '\t', 'Q', 'W', 'E', 'R',
    'T', 'Y',  'U', 'I', 'O', 'P', '{', '}', '\n', 0,   'A', 'S', 'D', 'F', 'G',  'H',  'J', 'K', 'L', ':',
    '"', '~',  0,   '|', 'Z', 'X', 'C', 'V', 'B',  'N', 'M', '<', '>', '?', 0,    '*',  0,   ' ',
};
// The keypad, 0x47-0x53.
constexpr char kKeypad[13] = {'7', '8', '9', '-', '4', '5', '6', '+', '1', '2', '3', '0', '.'};

constexpr uint8_t SC_LSHIFT = 0x2A, SC_RSHIFT = 0x36, SC_CTRL = 0x1D, SC_CAPS = 0x3A;

bool is_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

}  // namespace

int key_from_scancode(KeyState &state, uint8_t code) {
  if (code == 0xE0) {
    state.extended = true;
    return -1;
  }
  bool extended = state.extended;
  state.extended = false;
  bool release = (code & 0x80) != 0;
  code &= 0x7F;
  if (code == SC_LSHIFT || code == SC_RSHIFT) {
    if (!extended) state.shift = !release;  // E0 2A: the keyboard's own fake shift
    return -1;
  }
  if (code == SC_CTRL) {
    state.ctrl = !release;
    return -1;
  }
  if (release) return -1;
  // Arrows share codes with the keypad: E0 48 stops here, while a plain 48 reaches the keypad
  // table and gives '8'.
  if (extended) {
    if (code == 0x1C) return '\n';  // keypad Enter
    if (code == 0x35) return '/';   // keypad /
    return -1;                      // arrows and the like
  }
  if (code == SC_CAPS) {
    state.caps = !state.caps;
    return -1;
  }
  if (code >= 0x47 && code <= 0x53) return kKeypad[code - 0x47];
  if (code >= 0x3A) return -1;
  char ch = state.shift ? kShifted[code] : kKeys[code];
  if (!ch) return -1;
  // Flipping bit 0x20 swaps the case either way, so Shift with Caps Lock types a small letter.
  if (state.caps && is_letter(ch)) ch = static_cast<char>(ch ^ 0x20);
  // Ctrl+Z gives 0x5A & 0x1F = 0x1A; Ctrl+M gives 0x0D, which the line editor takes as Enter.
  if (state.ctrl && is_letter(ch)) return ch & 0x1F;
  return static_cast<uint8_t>(ch);
}

void line_editor_key(LineEditor &e, int key, void (*echo)(char ch)) {
  if (e.done) return;
  if (key == '\n' || key == '\r') {
    echo('\n');
    // Ordinary keys stop at 127 characters, so this place is free even on a full line.
    e.line[e.length++] = '\n';
    e.done = true;
  } else if (key == '\b') {
    if (e.length > 0) {
      --e.length;
      echo('\b');
      echo(' ');
      echo('\b');
    }
  } else if (key == common::kEndOfInput) {
    echo('^');
    echo('Z');
    echo('\n');
    e.line[e.length++] = static_cast<char>(common::kEndOfInput);
    e.done = true;
  } else if (key >= 0 && (key >= 0x20 || key == '\t') && key != 0x7F && key < 0x100) {
    // One place stays for the line's end.
    if (e.length < LineEditor::kSize - 1) {
      e.line[e.length++] = static_cast<char>(key);
      echo(static_cast<char>(key));
    }
  }
}

}  // namespace x86
