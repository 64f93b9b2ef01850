// The screen as a transcript: a row is written out, trailing blanks
// removed, each time the cursor leaves it by a line feed or by wrapping, if
// anything was written to it since it was last written out (a row rewritten
// with the same text is written again). A row about to scroll off the top,
// or to be cleared, with characters not yet written out goes first, so
// nothing shown is lost. At the end every such row follows, top to bottom.
// Glyphs are UTF-8; with colour, each run of cells not in light grey (7) is
// preceded by an SGR sequence that resets and sets its colour (and blink),
// and followed by a reset.
#pragma once
#include <stdint.h>

#include "platform/screen/text.h"

namespace screen {

class Transcript {
 public:
  // Gets each row written out: its text, without a line end.
  using Sink = void (*)(void *context, const char *line, int length);
  // The longest row: every cell a run of its own, in a three-byte glyph.
  static constexpr int kLineMax = kColumns * (4 + 9 + 3) + 4;

  constexpr Transcript(const Text &text, Sink sink, void *context, bool colour)
      : text_(text), sink_(sink), context_(context), colour_(colour) {}

  // The screen's events, passed on by whoever observes it.
  void cell_written(int row) { unwritten_[row - 1] = true; }
  void leaving_row(int row);
  void scrolling();
  void clearing() { write_unwritten(); }
  // The program has ended.
  void finish() { write_unwritten(); }

  // The text a row is written out as, without its line end, into `out`
  // (kLineMax bytes); returns its length.
  int format_row(int row, char *out) const;

 private:
  void write_row(int row);
  void write_unwritten();

  const Text &text_;
  Sink sink_;
  void *context_;
  bool colour_;
  bool unwritten_[kRows] = {};
  char line_[kLineMax] = {};
};

}  // namespace screen
