#include "renderer_terminal.h"

#include <algorithm>

namespace sim {

namespace {
constexpr int kDefaultAttr = 7;
}

TerminalRenderer::TerminalRenderer(const Screen &screen, std::ostream &out, int width, int height,
                                   bool colour)
    : screen_(screen),
      out_(out),
      width_(std::clamp(width, 1, Screen::kColumns)),
      height_(std::max(height, 1)),
      colour_(colour) {}

int TerminalRenderer::attr_key(uint8_t attr) const {
  // Background bits play no part: the console sets only colour and blink.
  return colour_ ? (attr & 0x8F) : (attr & 0x80) | kDefaultAttr;
}

void TerminalRenderer::set_attr(int key) {
  if (key == attr_) return;
  attr_ = key;
  if (key == kDefaultAttr) {
    buffer_ += "\x1b[0m";
    return;
  }
  buffer_ += "\x1b[0";
  if ((key & 0x0F) != kDefaultAttr) buffer_ += ";" + std::to_string(sgr_colour(key));
  if (blinks(key)) buffer_ += ";5";
  buffer_ += 'm';
}

// A line feed that opens a new row: blank, in the default colours.
void TerminalRenderer::new_line() {
  set_attr(kDefaultAttr);
  buffer_ += "\r\n\x1b[K";
  column_ = 1;
}

void TerminalRenderer::move_to(int row, int column) {
  if (!reachable(row)) row = opened_ - height_ + 1;
  if (row > opened_) {
    if (row_ < opened_) buffer_ += "\x1b[" + std::to_string(opened_ - row_) + "B";
    while (opened_ < row) {
      new_line();
      ++opened_;
    }
    row_ = row;
  } else if (row < row_) {
    buffer_ += "\x1b[" + std::to_string(row_ - row) + "A";
  } else if (row > row_) {
    buffer_ += "\x1b[" + std::to_string(row - row_) + "B";
  }
  row_ = row;
  column = std::min(column, width_);
  if (column != column_) {
    buffer_ += column == 1 ? std::string("\r") : "\x1b[" + std::to_string(column) + "G";
    column_ = column;
  }
}

void TerminalRenderer::cell_written(int row, int column) {
  if (echoing_ || column > width_ || !reachable(row)) return;
  const Cell &cell = screen_.at(row, column);
  move_to(row, column);
  set_attr(attr_key(cell.attr));
  buffer_ += glyph(cell.ch);
  column_ = column < width_ ? column + 1 : 0;
}

void TerminalRenderer::scrolling() {
  // The terminal's own echo of a typed line has scrolled it already.
  if (echoing_) return;
  move_to(Screen::kRows, 1);
  new_line();
}

int TerminalRenderer::last_used_row() const {
  for (int r = std::min(opened_, static_cast<int>(Screen::kRows)); r >= 1; --r)
    if (!screen_.row_text(r).empty()) return r;
  return 0;
}

void TerminalRenderer::clearing() {
  int last = last_used_row();
  if (last == 0) return;
  move_to(last, 1);
  new_line();
  opened_ = std::max(opened_ - last, 1);
  row_ = 1;
}

void TerminalRenderer::sync() {
  if (!echoing_) move_to(screen_.row(), screen_.column());
  if (buffer_.empty()) return;
  out_ << buffer_;
  out_.flush();
  buffer_.clear();
}

void TerminalRenderer::before_input() {
  // What the user types is echoed in the default colours.
  set_attr(kDefaultAttr);
  sync();
}

void TerminalRenderer::begin_echo() { echoing_ = true; }

void TerminalRenderer::end_echo() {
  // The terminal echoed the line and its line end: its cursor stands at
  // column 1 of the row below, where the screen's cursor is now.
  echoing_ = false;
  row_ = screen_.row();
  column_ = 1;
  opened_ = std::max(opened_, row_);
  attr_ = -1;
  sync();
}

bool TerminalRenderer::aside(const std::string &line) {
  if (echoing_) return false;
  int last = last_used_row();
  if (last > 0) {
    move_to(last, 1);
    new_line();
  }
  // Only printable ASCII reaches the terminal.
  for (char ch : line) buffer_ += (ch >= 0x20 && ch < 0x7F) ? ch : '?';
  new_line();
  // A fresh copy of the screen starts on this row.
  opened_ = 1;
  row_ = 1;
  column_ = 1;
  for (int r = 1; r <= last; ++r) {
    int end = Screen::kColumns;
    while (end > 0 && (screen_.at(r, end).ch == ' ' || screen_.at(r, end).ch == 0)) --end;
    for (int c = 1; c <= end; ++c) cell_written(r, c);
  }
  sync();
  return true;
}

void TerminalRenderer::finish() {
  // The shell goes on on the row below the last one in use.
  int below = last_used_row() + 1;
  set_attr(kDefaultAttr);
  if (below <= opened_) {
    move_to(below, 1);
  } else {
    move_to(below - 1, 1);
    new_line();
  }
  out_ << buffer_;
  out_.flush();
  buffer_.clear();
}

}  // namespace sim
