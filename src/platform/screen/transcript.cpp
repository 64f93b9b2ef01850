#include "platform/screen/transcript.h"

#include "platform/screen/glyphs.h"

namespace screen {

namespace {

int append(char *out, const char *text) {
  int n = 0;
  while (text[n]) {
    out[n] = text[n];
    ++n;
  }
  return n;
}

// "\x1b[0;NN" and ";5" for blink, then "m".
int sgr_start(char *out, uint8_t attr) {
  int n = append(out, "\x1b[0;");
  int colour = sgr_colour(attr);
  // Two digits are written, so the colour must be below 100. With blink the sequence takes 4 + 2 +
  // 2 + 1 = 9 bytes, the 9 in kLineMax.
  out[n++] = static_cast<char>('0' + colour / 10);
  out[n++] = static_cast<char>('0' + colour % 10);
  if (blinks(attr)) n += append(out + n, ";5");
  out[n++] = 'm';
  return n;
}

}  // namespace

void Transcript::leaving_row(int row) {
  if (unwritten_[row - 1]) write_row(row);
}

void Transcript::scrolling() {
  if (unwritten_[0]) write_row(1);
  // The marks move up with their rows.
  for (int r = 1; r < kRows; ++r) unwritten_[r - 1] = unwritten_[r];
  unwritten_[kRows - 1] = false;
}

void Transcript::write_unwritten() {
  for (int r = 1; r <= kRows; ++r)
    if (unwritten_[r - 1]) write_row(r);
}

int Transcript::format_row(int row, char *out) const {
  int end = text_.row_length(row);
  int n = 0;
  bool in_run = false;
  uint8_t run_attr = kPlainAttr;
  for (int c = 1; c <= end; ++c) {
    const Cell &cell = text_.at(row, c);
    // Attributes 7, 4, 4, 2 give a start at the second cell, nothing at the third, a reset and a
    // new start at the fourth.
    if (colour_ && (!in_run || cell.attr != run_attr)) {
      if (in_run) n += append(out + n, "\x1b[0m");
      in_run = cell.attr != kPlainAttr;
      run_attr = cell.attr;
      if (in_run) n += sgr_start(out + n, cell.attr);
    }
    n += glyph_utf8(cell.ch, out + n);
  }
  if (in_run) n += append(out + n, "\x1b[0m");
  return n;
}

void Transcript::write_row(int row) {
  unwritten_[row - 1] = false;
  sink_(context_, line_, format_row(row, line_));
}

}  // namespace screen
