/*
 * Keeps the cell grid and cursor, and reports changes to an optional observer. Both output calls
 * meet in put, which handles control characters and passes the rest to store. The observer hears
 * of a stored cell afterwards, but of a scroll or clear beforehand, while the old cells can still
 * be read.
 */
#include "screen.h"

namespace sim {

Screen::Screen() = default;

void Screen::put_plain(uint8_t ch) { put(ch, true, 0); }

void Screen::put_coloured(uint8_t ch, uint8_t attr) { put(ch, false, attr); }

void Screen::put(uint8_t ch, bool plain, uint8_t attr) {
  switch (ch) {
    case '\r':
      column_ = 0;
      return;
    case '\n':
      if (plain) column_ = 0;
      line_feed();
      return;
    case '\b':
      if (column_ > 0) --column_;
      return;
    case '\a':
      return;
    case '\t':
      // At least one blank is stored: from column_ 8 it fills 8 to 15. From 72 the last blank
      // wraps column_ to 0, which also ends the loop.
      do store(' ', plain, attr);
      while (column_ % 8 != 0);
      return;
    default:
      store(ch, plain, attr);
  }
}

void Screen::store(uint8_t ch, bool plain, uint8_t attr) {
  Cell &cell = cells_[row_][column_];
  cell.ch = ch;
  if (!plain) cell.attr = attr;
  if (observer_) observer_->cell_written(row_ + 1, column_ + 1);
  // The wrap comes at once, so column_ stays within 0 to 79 between calls.
  if (++column_ == kColumns) {
    column_ = 0;
    line_feed();
  }
}

void Screen::line_feed() {
  if (observer_) observer_->leaving_row(row_ + 1);
  if (row_ + 1 < kRows)
    ++row_;
  else
    scroll();
}

void Screen::scroll() {
  if (observer_) observer_->scrolling();
  for (int r = 1; r < kRows; ++r) cells_[r - 1] = cells_[r];
  cells_[kRows - 1].fill(Cell{});
}

void Screen::clear() {
  if (observer_) observer_->clearing();
  for (auto &r : cells_) r.fill(Cell{});
  column_ = 0;
  row_ = 0;
}

void Screen::move_to(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = column - 1;
  row_ = row - 1;
}

std::string Screen::row_text(int row) const {
  const auto &cells = cells_[row - 1];
  int end = kColumns;
  while (end > 0 && is_blank(cells[end - 1].ch)) --end;
  std::string text;
  for (int c = 0; c < end; ++c) text += cells[c].ch == 0 ? ' ' : static_cast<char>(cells[c].ch);
  return text;
}

}  // namespace sim
