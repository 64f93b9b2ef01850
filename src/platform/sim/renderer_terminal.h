// The screen mirrored live on the user's terminal with ANSI sequences.
//
// The mirror lives at the bottom of the terminal's output, below what the
// shell showed before: screen row 1 is the line the cursor was on at start,
// and rows open with real line feeds as the program reaches them. A scroll of
// the screen is a line feed on the terminal's bottom row, so the terminal's
// scrollback keeps the history; a clear starts a fresh screen below the last
// row in use, leaving the old one in the history too. Only what fits the
// terminal is drawn: columns past its width, and rows that scrolled out of
// its height, are left alone (the cursor cannot reach them).
#pragma once
#include <ostream>
#include <string>

#include "renderer.h"

namespace sim {

class TerminalRenderer : public Renderer {
 public:
  // `width` and `height`: the terminal's size in cells. `colour` false
  // (NO_COLOR) keeps blink but drops the colours.
  TerminalRenderer(const Screen &screen, std::ostream &out, int width, int height, bool colour);

  void cell_written(int row, int column) override;
  void leaving_row(int) override {}
  void scrolling() override;
  void clearing() override;
  void sync() override;
  void before_input() override;
  void begin_echo() override;
  void end_echo() override;
  bool aside(const std::string &line) override;
  void finish() override;

 private:
  bool reachable(int row) const { return row > opened_ - height_; }
  void move_to(int row, int column);
  void set_attr(int key);
  int attr_key(uint8_t attr) const;
  void new_line();
  int last_used_row() const;

  const Screen &screen_;
  std::ostream &out_;
  int width_;
  int height_;
  bool colour_;
  std::string buffer_;
  // Screen rows that exist on the terminal (from row 1 down).
  int opened_ = 1;
  // Where the terminal's cursor is, in screen coordinates; column 0: not
  // known (after the last column, where terminals differ).
  int row_ = 1;
  int column_ = 0;
  int attr_ = -1;  // -1: not known
  bool echoing_ = false;
};

}  // namespace sim
