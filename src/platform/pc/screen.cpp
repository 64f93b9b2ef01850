// The DOS text screen (platform/screen: the teletype, wrap and scroll rules
// and the transcript's rows) shown in VGA text memory at 0xB8000 with the
// hardware cursor, and sent to COM1 as a transcript.
#include <stdint.h>

#include "platform/pc/pc.h"
#include "platform/screen/text.h"
#include "platform/screen/transcript.h"
#include "platform/x86/cpu.h"

namespace {

using screen::kColumns;
using screen::kRows;

volatile uint16_t *const vga = reinterpret_cast<volatile uint16_t *>(0xB8000);

void send_line(void *, const char *line, int length) {
  if (!pc::serial_present()) return;
  pc::serial_write(line, length);
  // CR LF on the wire for a terminal; a reader of the log drops the CR.
  pc::serial_write("\r\n", 2);
}

screen::Text text;
screen::Transcript transcript(text, send_line, nullptr, false);
uint8_t text_attr = screen::kPlainAttr;

void show(int r, int c) {
  const screen::Cell &cell = text.at(r, c);
  vga[(r - 1) * kColumns + c - 1] = static_cast<uint16_t>(cell.ch | (cell.attr << 8));
}

void show_all() {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) show(r, c);
}

// Video memory follows each cell as it is written; scrolls and clears
// redraw it all once they are done.
struct Mirror final : screen::Observer {
  bool redraw = false;
  void cell_written(int row, int column) override {
    show(row, column);
    transcript.cell_written(row);
  }
  void leaving_row(int row) override { transcript.leaving_row(row); }
  void scrolling() override {
    transcript.scrolling();
    redraw = true;
  }
  void clearing() override {
    transcript.clearing();
    redraw = true;
  }
} mirror;

void catch_up() {
  if (!mirror.redraw) return;
  mirror.redraw = false;
  show_all();
}

}  // namespace

namespace pc {

void screen_init() {
  text.set_observer(&mirror);
  // Attribute bit 7 blinks (the BIOS's default for text modes): reset the
  // attribute controller's flip-flop, then set mode control bit 3.
  (void)x86::in8(0x3DA);
  x86::out8(0x3C0, 0x30);
  uint8_t mode = x86::in8(0x3C1);
  x86::out8(0x3C0, static_cast<uint8_t>(mode | 0x08));
  show_all();
  x86::screen_sync_cursor();
}

void screen_finish() { transcript.finish(); }

}  // namespace pc

namespace x86 {

void screen_put_plain(uint8_t ch) {
  text.put_plain(ch);
  catch_up();
}

void screen_put_coloured(uint8_t ch, uint8_t attr) {
  text.put_coloured(ch, attr);
  catch_up();
}

void screen_clear() {
  text.clear();
  catch_up();
}

void screen_move_to(int c, int r) { text.move_to(c, r); }

int screen_column() { return text.column(); }
int screen_row() { return text.row(); }

void screen_sync_cursor() {
  uint16_t at = static_cast<uint16_t>((text.row() - 1) * kColumns + text.column() - 1);
  out8(0x3D4, 0x0F);
  out8(0x3D5, static_cast<uint8_t>(at));
  out8(0x3D4, 0x0E);
  out8(0x3D5, static_cast<uint8_t>(at >> 8));
}

uint8_t screen_text_attr() { return text_attr; }
void screen_set_text_attr(uint8_t attr) { text_attr = attr; }

}  // namespace x86
