// DOS's console services over the text screen: plain output (the
// teletype), coloured output (the current attribute), cursor and colour,
// and one word of input.
#include <stdarg.h>
#include <stdint.h>

#include "platform/dos.h"
#include "platform/screen/text.h"
#include "platform/x86/format.h"
#include "platform/x86/hooks.h"

namespace {

void plain_sink(void *, char ch) { x86::screen_put_plain(static_cast<uint8_t>(ch)); }
void coloured_sink(void *, char ch) { x86::screen_put_coloured(static_cast<uint8_t>(ch), x86::screen_text_attr()); }

}  // namespace

void clrscr(void) {
  x86::screen_clear();
  x86::screen_sync_cursor();
}

void textcolor(int color) { x86::screen_set_text_attr(screen::with_text_color(x86::screen_text_attr(), color)); }

int cprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = x86::vformat(coloured_sink, nullptr, format, args);
  va_end(args);
  x86::screen_sync_cursor();
  return n;
}

int dos_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = x86::vformat(plain_sink, nullptr, format, args);
  va_end(args);
  x86::screen_sync_cursor();
  return n;
}

int wherex(void) { return x86::screen_column(); }
int wherey(void) { return x86::screen_row(); }

void gotoxy(int column, int row) {
  x86::screen_move_to(column, row);
  x86::screen_sync_cursor();
}

int read_word(char *buffer, int size) { return x86::input_read_word(buffer, size); }
