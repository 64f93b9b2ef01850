// The simulated PC's 80x25 text screen: cells of character and attribute, a
// cursor, and the two ways DOS writes to it (BIOS teletype for standard
// output, direct video in the current text attribute for the console).
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace sim {

// Told of every change a renderer has to mirror, as it happens.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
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
};

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell &) const = default;
};

// Control characters, as the BIOS teletype and the console treat them:
// "\r" goes to column 1; "\n" is a line feed (plain output adds a carriage
// return); "\b" moves one column left, never past column 1, and erases
// nothing; "\a" rings the bell, which leaves the screen as it is; "\t" writes
// blanks up to the next multiple of eight columns, as DOS's console does.
// Every other byte is stored in the cell as it is.
class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr uint8_t kPlainAttr = 7;

  Screen();

  void set_observer(ScreenObserver *observer) { observer_ = observer; }

  // Standard output: "\n" is CR LF and a character keeps its cell's attribute.
  void put_plain(uint8_t ch);
  // Console output: the character takes `attr`, and "\n" is a line feed only.
  void put_coloured(uint8_t ch, uint8_t attr);

  // Blanks in attribute 7, cursor at column 1, row 1.
  void clear();
  // 1-based; a position outside the screen is ignored, as DOS's conio does.
  void move_to(int column, int row);
  int column() const { return column_ + 1; }
  int row() const { return row_ + 1; }

  const Cell &at(int row, int column) const { return cells_[row - 1][column - 1]; }
  // The row's characters with trailing blanks removed.
  std::string row_text(int row) const;

 private:
  void put(uint8_t ch, bool plain, uint8_t attr);
  void store(uint8_t ch, bool plain, uint8_t attr);
  void line_feed();
  void scroll();

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int column_ = 0;  // 0-based inside
  int row_ = 0;
  ScreenObserver *observer_ = nullptr;
};

// A blank as the renderers see it: trailing ones are dropped.
inline bool is_blank(uint8_t ch) { return ch == ' ' || ch == 0; }

}  // namespace sim
