#include "platform/screen/text.h"

namespace screen {

void Text::put(uint8_t ch, bool plain, uint8_t attr) {
  switch (ch) {
    case '\r': column_ = 0; return;
    case '\n':
      if (plain) column_ = 0;
      line_feed();
      return;
    case '\b':
      if (column_ > 0) --column_;
      return;
    case '\a': return;
    case '\t':
      // At least one blank is written. From column_ 77 it writes three, and the wrap to 0 ends the
      // loop.
      do store(' ', plain, attr);
      while (column_ % 8 != 0);
      return;
    default: store(ch, plain, attr);
  }
}

void Text::store(uint8_t ch, bool plain, uint8_t attr) {
  Cell &cell = cells_[row_][column_];
  cell.ch = ch;
  if (!plain) cell.attr = attr;
  if (observer_) observer_->cell_written(row_ + 1, column_ + 1);
  if (++column_ == kColumns) {
    column_ = 0;
    line_feed();
  }
}

void Text::line_feed() {
  if (observer_) observer_->leaving_row(row_ + 1);
  if (row_ + 1 < kRows)
    ++row_;
  else
    scroll();
}

void Text::scroll() {
  if (observer_) observer_->scrolling();
  for (int r = 1; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) cells_[r - 1][c] = cells_[r][c];
  for (int c = 0; c < kColumns; ++c) cells_[kRows - 1][c] = Cell{};
}

void Text::clear() {
  if (observer_) observer_->clearing();
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) cells_[r][c] = Cell{};
  column_ = 0;
  row_ = 0;
}

void Text::move_to(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = column - 1;
  row_ = row - 1;
}

int Text::row_length(int row) const {
  int end = kColumns;
  while (end > 0 && is_blank(cells_[row - 1][end - 1].ch)) --end;
  return end;
}

}  // namespace screen
