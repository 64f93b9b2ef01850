// The DOS text screen: 80x25 cells of character and attribute in VGA text
// memory at 0xB8000, with the hardware cursor. Plain output is the BIOS
// teletype ("\n" is CR LF, a character keeps its cell's attribute);
// coloured output writes the current attribute and its "\n" is a line feed
// only. The same screen goes to COM1 as a transcript: a row is sent,
// trailing blanks removed, when the cursor leaves it by a line feed or by
// wrapping, if anything was written to it since it was last sent; rows
// about to scroll off or be cleared go first; at the end every row not yet
// sent follows, top to bottom.
#include <stdint.h>

#include "cpu.h"
#include "pc.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint8_t kPlainAttr = 7;

struct Cell {
  uint8_t ch;
  uint8_t attr;
};

// What the program wrote; VGA memory mirrors it, the transcript reads it.
Cell cells[kRows][kColumns];
bool unsent[kRows];
int column = 0;  // 0-based inside
int row = 0;
uint8_t text_attr = kPlainAttr;

volatile uint16_t *const vga = reinterpret_cast<volatile uint16_t *>(0xB8000);

void show(int r, int c) {
  vga[r * kColumns + c] = static_cast<uint16_t>(cells[r][c].ch | (cells[r][c].attr << 8));
}

void show_all() {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) show(r, c);
}

// Code page 437 as UTF-8, for the codes that are not printable ASCII; the
// NUL shows as a blank.
constexpr uint16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr uint16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

int utf8(uint8_t ch, char *out) {
  uint16_t cp = ch < 32 ? kLow[ch] : ch == 127 ? 0x2302 : ch >= 128 ? kHigh[ch - 128] : ch;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

bool is_blank(uint8_t ch) { return ch == ' ' || ch == 0; }

void send_row(int r) {
  unsent[r] = false;
  if (!pc::serial_present()) return;
  int end = kColumns;
  while (end > 0 && is_blank(cells[r][end - 1].ch)) --end;
  char line[kColumns * 3 + 2];
  int n = 0;
  for (int c = 0; c < end; ++c) n += utf8(cells[r][c].ch, line + n);
  // CR LF on the wire for a terminal; a reader of the log drops the CR.
  line[n++] = '\r';
  line[n++] = '\n';
  pc::serial_write(line, n);
}

void send_unsent() {
  for (int r = 0; r < kRows; ++r)
    if (unsent[r]) send_row(r);
}

void scroll() {
  if (unsent[0]) send_row(0);
  for (int r = 1; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) cells[r - 1][c] = cells[r][c];
    unsent[r - 1] = unsent[r];
  }
  for (int c = 0; c < kColumns; ++c) cells[kRows - 1][c] = Cell{' ', kPlainAttr};
  unsent[kRows - 1] = false;
  show_all();
}

void line_feed() {
  if (unsent[row]) send_row(row);
  if (row + 1 < kRows)
    ++row;
  else
    scroll();
}

void store(uint8_t ch, bool plain, uint8_t attr) {
  Cell &cell = cells[row][column];
  cell.ch = ch;
  if (!plain) cell.attr = attr;
  show(row, column);
  unsent[row] = true;
  if (++column == kColumns) {
    column = 0;
    line_feed();
  }
}

// Control characters as the BIOS teletype and DOS's console treat them.
void put(uint8_t ch, bool plain, uint8_t attr) {
  switch (ch) {
    case '\r':
      column = 0;
      return;
    case '\n':
      if (plain) column = 0;
      line_feed();
      return;
    case '\b':
      if (column > 0) --column;
      return;
    case '\a':
      return;
    case '\t':
      do store(' ', plain, attr);
      while (column % 8 != 0);
      return;
    default:
      store(ch, plain, attr);
  }
}

void blank_cells() {
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) cells[r][c] = Cell{' ', kPlainAttr};
    unsent[r] = false;
  }
}

}  // namespace

namespace pc {

void screen_init() {
  blank_cells();
  column = row = 0;
  // Attribute bit 7 blinks (the BIOS's default for text modes): reset the
  // attribute controller's flip-flop, then set mode control bit 3.
  (void)in8(0x3DA);
  out8(0x3C0, 0x30);
  uint8_t mode = in8(0x3C1);
  out8(0x3C0, static_cast<uint8_t>(mode | 0x08));
  show_all();
  screen_sync_cursor();
}

void screen_put_plain(uint8_t ch) { put(ch, true, 0); }

void screen_put_coloured(uint8_t ch, uint8_t attr) { put(ch, false, attr); }

void screen_clear() {
  send_unsent();
  blank_cells();
  column = row = 0;
  show_all();
}

void screen_move_to(int c, int r) {
  if (c < 1 || c > kColumns || r < 1 || r > kRows) return;
  column = c - 1;
  row = r - 1;
}

int screen_column() { return column + 1; }
int screen_row() { return row + 1; }

void screen_sync_cursor() {
  uint16_t at = static_cast<uint16_t>(row * kColumns + column);
  out8(0x3D4, 0x0F);
  out8(0x3D5, static_cast<uint8_t>(at));
  out8(0x3D4, 0x0E);
  out8(0x3D5, static_cast<uint8_t>(at >> 8));
}

void screen_finish() { send_unsent(); }

uint8_t screen_text_attr() { return text_attr; }
void screen_set_text_attr(uint8_t attr) { text_attr = attr; }

}  // namespace pc
