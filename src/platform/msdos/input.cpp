// Answers from DOS's standard input (handle 0), so that CDRWFLSH < ANS.TXT
// works as well as typing. From the console DOS edits and echoes the line
// itself; the screen model takes the echoed line too, so that it, the
// transcript and video memory agree. Ctrl-Z ends the input, as on DOS.
#include <stdint.h>

#include "platform/dos.h"
#include "platform/msdos/msdos.h"
#include "platform/x86/hooks.h"
#include "platform/x86/typing.h"

namespace {

char buffer[128];
int length = 0;
int position = 0;
bool ended = false;

bool refill() {
  int32_t n = dos_read(0, buffer, sizeof buffer);
  if (n <= 0) return false;
  length = static_cast<int>(n);
  position = 0;
  if (msdos::handle_is_device(0)) {
    for (int i = 0; i < length; ++i)
      if (buffer[i] != '\r') x86::screen_put_plain(static_cast<uint8_t>(buffer[i]));
    x86::screen_sync_cursor();
  }
  return true;
}

int next_char() {
  if (ended) return -1;
  if (position == length && !refill()) {
    ended = true;
    return -1;
  }
  char ch = buffer[position++];
  if (ch == common::kEndOfInput) {
    ended = true;
    return -1;
  }
  return static_cast<uint8_t>(ch);
}

}  // namespace

int x86::input_read_word(char *word, int size) { return common::read_word(next_char, word, size); }
