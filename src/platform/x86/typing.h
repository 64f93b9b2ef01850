// Typed input without the hardware: scan codes to characters, DOS's line
// editing, and words taken from a stream of characters.
#pragma once
#include <stdint.h>

namespace x86 {

constexpr int END_OF_INPUT = 0x1A;  // Ctrl+Z, as on DOS

// Scan code set 1 (what the 8042 hands over), US layout, Num Lock on.
struct KeyState {
  bool shift = false;
  bool ctrl = false;
  bool caps = false;
  bool extended = false;  // after an 0xE0 prefix
};
// The character a scan code types, or -1 (a release, a shift key, a key
// that types nothing).
int key_from_scancode(KeyState &state, uint8_t code);

// One line typed with echo, as DOS's buffered input: printable characters
// and tab are kept and echoed, backspace takes back the last one, Enter
// ends the line (kept as "\n"), Ctrl+Z ends it and the input (kept as
// END_OF_INPUT, echoed as ^Z). Other control keys are ignored.
struct LineEditor {
  static constexpr int kSize = 128;
  char line[kSize];
  int length = 0;
  bool done = false;
};
void line_editor_key(LineEditor &editor, int key, void (*echo)(char ch));

// Skips white space, then reads one word from `next` (a character, or -1 at
// the end of the input) into buffer: at most size - 1 characters and a
// NUL, the rest of a longer word dropped. 1 for a word, 0 at the end.
int read_word_from(int (*next)(void *context), void *context, char *buffer, int size);

}  // namespace x86
