// The DOS text screen (platform/screen: the teletype, wrap and scroll rules
// and the transcript's rows) shown in video memory at B800:0000 (B000:0000
// on a monochrome adapter), with the BIOS's cursor (0040:0050, INT 10h) kept
// where ours is, so DOS's own output goes on at the right place after the
// program. With CDRWFLASH_TRANSCRIPT the transcript goes to a file, each row
// committed to disk as it is written, so a run that hangs still leaves what
// it showed. A PC left in another mode (28, 43 or 50 rows, 40 columns,
// graphics) or on another display page gets 80x25 colour text on page 0
// for the run, and a text mode back at the end with its rows, font and
// cursor shape, and its page.
//
// The console layer shared with the bare PC (platform/x86/console.cpp:
// clrscr, cprintf, dos_printf and the cursor functions) serves DOS too; these
// are the screen hooks it calls (platform/x86/hooks.h).
#include <stdint.h>

#include "platform/msdos/msdos.h"
#include "platform/screen/text.h"
#include "platform/screen/transcript.h"
#include "platform/x86/hooks.h"

namespace {

using screen::kColumns;
using screen::kRows;

int transcript_handle = -1;

void write_line(void *, const char *line, int length) {
  if (transcript_handle < 0) return;
  // A file that cannot be written (a full disk) is given up, not retried.
  if (!msdos::write_handle(transcript_handle, line, static_cast<uint16_t>(length)) ||
      !msdos::write_handle(transcript_handle, "\r\n", 2)) {
    msdos::transcript_close();
    return;
  }
  msdos::commit_handle(transcript_handle);
}

screen::Text text;
screen::Transcript transcript(text, write_line, nullptr, false);
uint8_t text_attr = screen::kPlainAttr;
uint16_t video_segment = 0xB800;

// Rows changed since video memory last showed them.
struct Mirror final : screen::Observer {
  bool dirty[kRows] = {};
  void cell_written(int row, int) override {
    dirty[row - 1] = true;
    transcript.cell_written(row);
  }
  void leaving_row(int row) override { transcript.leaving_row(row); }
  void scrolling() override {
    transcript.scrolling();
    all_dirty();
  }
  void clearing() override {
    transcript.clearing();
    all_dirty();
  }
  void all_dirty() {
    for (bool &d : dirty) d = true;
  }
} mirror;

void show_dirty_rows() {
  for (int r = 1; r <= kRows; ++r) {
    if (!mirror.dirty[r - 1]) continue;
    mirror.dirty[r - 1] = false;
    for (int c = 1; c <= kColumns; ++c) {
      const screen::Cell &cell = text.at(r, c);
      msdos::far_write16(video_segment, static_cast<uint16_t>(((r - 1) * kColumns + c - 1) * 2),
                         static_cast<uint16_t>(cell.ch | cell.attr << 8));
    }
  }
}

// Every INT 10h goes through here, with every register kept: some BIOSes
// lose BP, others SI or DI, in their video services.
void video_bios(uint16_t ax, uint16_t bx, uint16_t cx = 0, uint16_t dx = 0) {
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "int $0x10\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popal"
      :
      : "a"(ax), "b"(bx), "c"(cx), "d"(dx)
      : "cc", "memory");
}

// The screen as found: the BIOS's video mode, rows, character height
// (0040:0085), cursor shape (0040:0060) and display page (0040:0062); and
// what the run changed.
uint8_t mode_found;
uint8_t rows_found;
uint8_t font_found;
uint16_t cursor_found;
uint8_t page_found;
bool mode_set = false;
bool page_set = false;

// 0040:0084 holds the rows less one on an EGA or later, 0 before.
int bios_rows() { return msdos::far_read8(0x0040, 0x0084) + 1; }

bool is_80x25_text() {
  uint8_t mode = msdos::far_read8(0x0040, 0x0049);
  int rows = bios_rows();
  return (mode == 3 || mode == 7) && msdos::far_read16(0x0040, 0x004A) == 80 && (rows == 25 || rows == 1);
}

bool is_text_mode(uint8_t mode) { return mode <= 3 || mode == 7; }

// The mode found back without clearing the screen, so the run's last rows
// stay in view, with its scan lines and font: 8 rows a character for 43
// (350 lines) or 50 (400), 14 for 28 (400), 16 for 25; 30 and 60 rows need
// 480 lines, which no BIOS call gives: they come back as 25 and 50.
void restore_text_mode() {
  int lines = rows_found * font_found;
  if (font_found == 8 || font_found == 14 || font_found == 16) video_bios(lines <= 350 ? 0x1201 : 0x1202, 0x30);
  video_bios(static_cast<uint16_t>(mode_found | 0x80), 0);
  if (font_found == 8 && rows_found > 25)
    video_bios(0x1112, 0);
  else if (font_found == 14 && rows_found > 25)
    video_bios(0x1111, 0);
  video_bios(0x0100, 0, cursor_found);
}

// INT 10h AH=02h, page 0: also what 0040:0050 holds.
void set_bios_cursor(int column, int row) {
  video_bios(0x0200, 0, 0, static_cast<uint16_t>((row - 1) << 8 | (column - 1)));
}

}  // namespace

namespace msdos {

void screen_reload() {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) {
      uint16_t cell = far_read16(video_segment, static_cast<uint16_t>(((r - 1) * kColumns + c - 1) * 2));
      text.load(r, c, screen::Cell{static_cast<uint8_t>(cell), static_cast<uint8_t>(cell >> 8)});
    }
  text.move_to(far_read8(0x0040, 0x0050) + 1, far_read8(0x0040, 0x0051) + 1);
}

void screen_init() {
  mode_found = far_read8(0x0040, 0x0049);
  rows_found = static_cast<uint8_t>(bios_rows());
  font_found = far_read8(0x0040, 0x0085);
  cursor_found = far_read16(0x0040, 0x0060);
  page_found = far_read8(0x0040, 0x0062);
  if (!is_80x25_text()) {
    video_bios(mode_found == 7 ? 7 : 3, 0);
    mode_set = true;
  }
  // The run writes page 0 (video memory from its start); a mode set has
  // chosen it already.
  if (far_read8(0x0040, 0x0062) != 0) video_bios(0x0500, 0);
  page_set = page_found != 0;
  if (far_read8(0x0040, 0x0049) == 7) video_segment = 0xB000;
  text.set_observer(&mirror);
  screen_reload();
  // Attribute bit 7 blinks (INT 10h AX=1003h, BL=1), as the colours ask.
  video_bios(0x1003, 0x0001);
}

void screen_finish() {
  transcript.finish();
  // A graphics mode found is not given back: the PC stays in text, on page 0.
  bool graphics = mode_set && !is_text_mode(mode_found);
  bool restore = mode_set && !graphics;
  bool page = page_set && !graphics;
  mode_set = false;
  page_set = false;
  if (restore) restore_text_mode();
  x86::screen_sync_cursor();
  if (page) video_bios(static_cast<uint16_t>(0x0500 | page_found), 0);
}

bool transcript_open(const char *path) {
  Regs r;
  r.ax = 0x3C00;  // create, or truncate
  r.cx = 0;
  r.dx = near(path);
  if (!int21(r)) return false;
  transcript_handle = r.ax;
  return true;
}

void transcript_abandon() { transcript_handle = -1; }

void transcript_close() {
  if (transcript_handle < 0) return;
  Regs r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(transcript_handle);
  transcript_handle = -1;
  int21(r);
}

}  // namespace msdos

namespace x86 {

void screen_put_plain(uint8_t ch) { text.put_plain(ch); }

void screen_put_coloured(uint8_t ch, uint8_t attr) { text.put_coloured(ch, attr); }

void screen_clear() { text.clear(); }

void screen_move_to(int c, int r) { text.move_to(c, r); }

int screen_column() { return text.column(); }
int screen_row() { return text.row(); }

// After every console call: video memory and the BIOS's cursor catch up.
void screen_sync_cursor() {
  show_dirty_rows();
  set_bios_cursor(text.column(), text.row());
}

uint8_t screen_text_attr() { return text_attr; }
void screen_set_text_attr(uint8_t attr) { text_attr = attr; }

}  // namespace x86
