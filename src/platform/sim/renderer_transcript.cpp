/*
 * Turns the screen into a stream of text lines. Storing a cell marks its row, and a marked row is
 * printed once the cursor leaves it by a line feed or wrap, or before a scroll, a clear or the end
 * would lose it. Printing removes the mark, so a row changed later is printed again.
 */
#include "renderer_transcript.h"

#include <string>

namespace sim {

TranscriptRenderer::TranscriptRenderer(const Screen &screen, std::ostream &out, bool colour)
    : screen_(screen), out_(out), colour_(colour) {}

void TranscriptRenderer::cell_written(int row, int) { unwritten_[row - 1] = true; }

void TranscriptRenderer::leaving_row(int row) {
  if (unwritten_[row - 1]) write_row(row);
}

void TranscriptRenderer::scrolling() {
  if (unwritten_[0]) write_row(1);
  // The marks move up with their rows. Row 1 must be printed first, because its mark is
  // overwritten here and its cells are about to go.
  for (int r = 1; r < Screen::kRows; ++r) unwritten_[r - 1] = unwritten_[r];
  unwritten_[Screen::kRows - 1] = false;
}

void TranscriptRenderer::clearing() { write_unwritten(); }

void TranscriptRenderer::sync() {
  // A row at a time reaches the stream, so someone reading a pipe sees the
  // run as it goes.
  if (pending_flush_) {
    out_.flush();
    pending_flush_ = false;
  }
}

void TranscriptRenderer::finish() {
  write_unwritten();
  out_.flush();
  pending_flush_ = false;
}

void TranscriptRenderer::write_unwritten() {
  for (int r = 1; r <= Screen::kRows; ++r)
    if (unwritten_[r - 1]) write_row(r);
}

std::string TranscriptRenderer::row_line(int row) const {
  int end = Screen::kColumns;
  while (end > 0 && is_blank(screen_.at(row, end).ch)) --end;
  std::string line;
  bool in_run = false;
  uint8_t run_attr = Screen::kPlainAttr;
  for (int c = 1; c <= end; ++c) {
    const Cell &cell = screen_.at(row, c);
    // Escapes appear only where the attribute changes: for 7, 7, 4, 4, 7 one opens before the
    // third cell and a reset precedes the fifth.
    if (colour_ && (!in_run || cell.attr != run_attr)) {
      if (in_run) line += "\x1b[0m";
      in_run = cell.attr != Screen::kPlainAttr;
      run_attr = cell.attr;
      if (in_run) {
        line += "\x1b[0;" + std::to_string(sgr_colour(cell.attr));
        if (blinks(cell.attr)) line += ";5";
        line += 'm';
      }
    }
    line += glyph(cell.ch);
  }
  if (in_run) line += "\x1b[0m";
  return line;
}

void TranscriptRenderer::write_row(int row) {
  out_ << row_line(row) << '\n';
  unwritten_[row - 1] = false;
  pending_flush_ = true;
}

}  // namespace sim
