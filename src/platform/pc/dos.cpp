// DOS's console services over the text screen: plain output (the
// teletype), coloured output (the current attribute), cursor and colour,
// and one word of input.
#include <stdarg.h>
#include <stdint.h>

#include "format.h"
#include "pc.h"
#include "platform/dos.h"

namespace {

void plain_sink(void *, char ch) { pc::screen_put_plain(static_cast<uint8_t>(ch)); }
void coloured_sink(void *, char ch) {
  pc::screen_put_coloured(static_cast<uint8_t>(ch), pc::screen_text_attr());
}

}  // namespace

void clrscr(void) {
  pc::screen_clear();
  pc::screen_sync_cursor();
}

void textcolor(int color) {
  // The background (bits 4-6) stays as it is.
  uint8_t attr = pc::screen_text_attr();
  pc::screen_set_text_attr(static_cast<uint8_t>((attr & 0x70) | (color & 0x8F)));
}

int cprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = pc::vformat(coloured_sink, nullptr, format, args);
  va_end(args);
  pc::screen_sync_cursor();
  return n;
}

int dos_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = pc::vformat(plain_sink, nullptr, format, args);
  va_end(args);
  pc::screen_sync_cursor();
  return n;
}

int wherex(void) { return pc::screen_column(); }
int wherey(void) { return pc::screen_row(); }

void gotoxy(int column, int row) {
  pc::screen_move_to(column, row);
  pc::screen_sync_cursor();
}

int read_word(char *buffer, int size) { return pc::input_read_word(buffer, size); }
