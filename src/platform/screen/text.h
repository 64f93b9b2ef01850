// The DOS text screen as every target keeps it: 80x25 cells of character and
// attribute, a cursor, and the two ways DOS writes to it (the BIOS teletype
// for standard output, direct video in the current text attribute for the
// console). Freestanding: stdint.h only, no allocation, so the simulated PC,
// the bare-PC kernel and the DOS program share it.
#pragma once
#include <stdint.h>

namespace screen {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint8_t kPlainAttr = 7;  // light grey on black

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kPlainAttr;
  bool operator==(const Cell &) const = default;
};

// textcolor: the foreground and the blink bit change, the background (bits
// 4-6) stays as it is.
inline uint8_t with_text_color(uint8_t attr, int color) { return static_cast<uint8_t>((attr & 0x70) | (color & 0x8F)); }

// A blank as the transcript sees it: trailing ones are dropped.
inline bool is_blank(uint8_t ch) { return ch == ' ' || ch == 0; }

// Told of every change a mirror of the screen has to follow, as it happens.
class Observer {
 public:
  // A character was stored at (row, column), both 1-based.
  virtual void cell_written(int row, int column) = 0;
  // The cursor is about to leave `row` by a line feed or by wrapping past
  // the right edge (before any scrolling that follows).
  virtual void leaving_row(int row) = 0;
  // Every row is about to move up by one (row 1 leaves the screen); the new
  // bottom row will be blank, attribute 7.
  virtual void scrolling() = 0;
  // About to be cleared (the cells still hold what they held).
  virtual void clearing() = 0;

 protected:
  ~Observer() = default;
};

// Control characters, as the BIOS teletype and the console treat them:
// "\r" goes to column 1; "\n" is a line feed (plain output adds a carriage
// return); "\b" moves one column left, never past column 1, and erases
// nothing; "\a" rings the bell, which leaves the screen as it is; "\t" writes
// blanks up to the next multiple of eight columns, as DOS's console does.
// Every other byte is stored in the cell as it is. Wrapping past the right
// edge goes to column 1 of the next row; a line feed on the bottom row
// scrolls, the new row blank in attribute 7.
class Text {
 public:
  void set_observer(Observer *observer) { observer_ = observer; }

  // Standard output: "\n" is CR LF and a character keeps its cell's attribute.
  void put_plain(uint8_t ch) { put(ch, true, 0); }
  // Console output: the character takes `attr`, and "\n" is a line feed only.
  void put_coloured(uint8_t ch, uint8_t attr) { put(ch, false, attr); }

  // Blanks in attribute 7, cursor at column 1, row 1.
  void clear();
  // 1-based; a position outside the screen is ignored, as DOS's conio does.
  void move_to(int column, int row);
  int column() const { return column_ + 1; }
  int row() const { return row_ + 1; }

  const Cell &at(int row, int column) const { return cells_[row - 1][column - 1]; }
  // What was on the screen before the program (read back from video
  // memory), without telling the observer: it was not written by us.
  void load(int row, int column, Cell cell) { cells_[row - 1][column - 1] = cell; }
  // Columns up to the last one that is not blank (0: an empty row).
  int row_length(int row) const;

 private:
  void put(uint8_t ch, bool plain, uint8_t attr);
  void store(uint8_t ch, bool plain, uint8_t attr);
  void line_feed();
  void scroll();

  Cell cells_[kRows][kColumns];
  int column_ = 0;  // 0-based inside
  int row_ = 0;
  Observer *observer_ = nullptr;
};

}  // namespace screen
