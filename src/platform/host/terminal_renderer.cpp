#include "platform/host/terminal_renderer.h"

#include <algorithm>

#include "platform/screen/glyphs.h"

namespace host {

namespace {
constexpr int kDefaultAttr = 7;
}

TerminalRenderer::TerminalRenderer(const Screen &screen, std::ostream &out, int width, int height, bool colour,
                                   SizeChange size_change)
    : screen_(screen),
      out_(out),
      width_(std::clamp(width, 1, Screen::kColumns)),
      height_(std::max(height, 1)),
      colour_(colour),
      size_change_(std::move(size_change)) {
  parts_.fill(1);
}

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
  if ((key & 0x0F) != kDefaultAttr) buffer_ += ";" + std::to_string(screen::sgr_colour(key));
  if (blinks(key)) buffer_ += ";5";
  buffer_ += 'm';
}

// The first line of `row`; row 26 names the line below the screen.
int TerminalRenderer::top(int row) const {
  int line = 0;
  for (int r = 1; r < row; ++r) line += parts_[r];
  return line;
}

// A line feed that opens a new line: blank, in the default colours.
void TerminalRenderer::new_line() {
  set_attr(kDefaultAttr);
  buffer_ += "\r\n\x1b[K";
  column_ = 1;
}

void TerminalRenderer::move_to(int line, int column) {
  if (!reachable(line)) line = lines_ - height_;
  if (line >= lines_) {
    if (line_ < lines_ - 1) buffer_ += "\x1b[" + std::to_string(lines_ - 1 - line_) + "B";
    while (lines_ <= line) {
      new_line();
      ++lines_;
    }
  } else if (line < line_) {
    buffer_ += "\x1b[" + std::to_string(line_ - line) + "A";
  } else if (line > line_) {
    buffer_ += "\x1b[" + std::to_string(line - line_) + "B";
  }
  line_ = line;
  column = std::min(column, width_);
  if (column != column_) {
    buffer_ += column == 1 ? std::string("\r") : "\x1b[" + std::to_string(column) + "G";
    column_ = column;
  }
}

// One line of a row, erased first: erasing after the last column's
// character would take that character too on some terminals.
void TerminalRenderer::draw_line(int row, int part) {
  move_to(top(row) + part, 1);
  buffer_ += "\x1b[K";
  int from = part * width_ + 1;
  int last = std::min((part + 1) * width_, static_cast<int>(Screen::kColumns));
  while (last >= from && is_blank(screen_.at(row, last).ch)) --last;
  for (int c = from; c <= last; ++c) {
    const Cell &cell = screen_.at(row, c);
    set_attr(attr_key(cell.attr));
    buffer_ += glyph(cell.ch);
  }
  int drawn = last - from + 1;
  column_ = drawn < width_ ? drawn + 1 : 0;
}

bool TerminalRenderer::grow(int row, int need) {
  int have = parts_[row];
  if (need <= have) return true;
  int after = top(row) + have;
  if (after >= lines_) {  // nothing below it on the terminal yet
    parts_[row] = need;
    return true;
  }
  if (!reachable(after)) return false;
  // The rows below move down: every line from here to the last one drawn
  // is drawn again.
  int end = lines_ + need - have;
  parts_[row] = need;
  for (int r = row; r <= Screen::kRows && top(r) < end; ++r)
    for (int part = 0; part < parts_[r]; ++part) {
      int line = top(r) + part;
      if (line >= after && line < end) draw_line(r, part);
    }
  return true;
}

void TerminalRenderer::cell_written(int row, int column) {
  if (echoing_ || !grow(row, lines_for(column))) return;
  int line = top(row) + (column - 1) / width_;
  if (!reachable(line)) return;
  int x = (column - 1) % width_ + 1;
  const Cell &cell = screen_.at(row, column);
  move_to(line, x);
  set_attr(attr_key(cell.attr));
  buffer_ += glyph(cell.ch);
  column_ = x < width_ ? x + 1 : 0;
}

void TerminalRenderer::scrolling() {
  // The terminal's own echo of a typed line has scrolled it already.
  if (!echoing_) move_to(top(Screen::kRows + 1), 1);
  int gone = parts_[1];
  for (int r = 1; r < Screen::kRows; ++r) parts_[r] = parts_[r + 1];
  parts_[Screen::kRows] = 1;
  lines_ -= gone;
  line_ -= gone;
}

int TerminalRenderer::last_used_row() const {
  for (int r = Screen::kRows; r >= 1; --r)
    if (top(r) < lines_ && !screen_.row_text(r).empty()) return r;
  return 0;
}

void TerminalRenderer::clearing() {
  int last = last_used_row();
  if (last == 0) return;
  int after = top(last + 1);
  move_to(after, 1);
  buffer_ += "\x1b[K";
  lines_ -= after;
  line_ = 0;
  parts_.fill(1);
}

void TerminalRenderer::resize(int width, int height) {
  width_ = std::clamp(width, 1, Screen::kColumns);
  height_ = std::max(height, 1);
  // Below everything the terminal shows, whatever it made of the old lines.
  set_attr(kDefaultAttr);
  buffer_ += "\x1b[999B\r\n\x1b[K";
  lines_ = 1;
  line_ = 0;
  column_ = 1;
  parts_.fill(1);
  int last = screen_.row();
  for (int r = 1; r <= Screen::kRows; ++r)
    if (!screen_.row_text(r).empty()) last = std::max(last, r);
  for (int r = 1; r <= last; ++r) {
    int used = static_cast<int>(screen_.row_text(r).size());
    if (used > 0) parts_[r] = lines_for(used);
    for (int part = 0; part < parts_[r]; ++part) draw_line(r, part);
  }
}

void TerminalRenderer::out_flush() {
  if (buffer_.empty()) return;
  out_ << buffer_;
  out_.flush();
  buffer_.clear();
}

void TerminalRenderer::sync() {
  if (!echoing_) {
    Size size{};
    if (size_change_ && size_change_(size)) resize(size.width, size.height);
    int row = screen_.row(), part = (screen_.column() - 1) / width_;
    // Past the row's last line the cursor stays at its end, as a terminal
    // keeps it there until the next character wraps.
    if (part < parts_[row])
      move_to(top(row) + part, (screen_.column() - 1) % width_ + 1);
    else
      move_to(top(row) + parts_[row] - 1, width_);
  }
  out_flush();
}

void TerminalRenderer::before_input() {
  // What the user types is echoed in the default colours.
  set_attr(kDefaultAttr);
  sync();
}

void TerminalRenderer::begin_echo() { echoing_ = true; }

void TerminalRenderer::end_echo() {
  // The terminal echoed the line and its line end, wrapping it as it does:
  // its cursor stands at column 1 of the line below, where the screen's
  // cursor is now.
  echoing_ = false;
  int row = screen_.row();
  if (row > 1) {
    int used = static_cast<int>(screen_.row_text(row - 1).size());
    if (used > 0) parts_[row - 1] = std::max(parts_[row - 1], lines_for(used));
  }
  line_ = top(row);
  column_ = 1;
  lines_ = std::max(lines_, line_ + 1);
  attr_ = -1;
  sync();
}

bool TerminalRenderer::aside(const std::string &line) {
  if (echoing_) return false;
  // Below everything the terminal shows; then the screen afresh below it,
  // as after a resize.
  set_attr(kDefaultAttr);
  buffer_ += "\x1b[999B\r\n\x1b[K";
  // Only printable ASCII reaches the terminal.
  for (char ch : line) buffer_ += (ch >= 0x20 && ch < 0x7F) ? ch : '?';
  resize(width_, height_);
  sync();
  return true;
}

void TerminalRenderer::finish() {
  // The shell goes on on the line below the last row in use.
  set_attr(kDefaultAttr);
  move_to(top(last_used_row() + 1), 1);
  out_flush();
}

}  // namespace host
