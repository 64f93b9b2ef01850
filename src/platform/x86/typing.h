// Typed input without the hardware: scan codes to characters, DOS's line
// editing (words are taken by platform/common/words.h).
#pragma once
#include <stdint.h>

#include "platform/common/words.h"

namespace x86 {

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
// common::kEndOfInput, echoed as ^Z). Other control keys are ignored.
struct LineEditor {
  static constexpr int kSize = 128;
  char line[kSize];
  int length = 0;
  bool done = false;
};
void line_editor_key(LineEditor &editor, int key, void (*echo)(char ch));

}  // namespace x86
