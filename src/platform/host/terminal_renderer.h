// The screen mirrored live on the user's terminal with ANSI sequences.
//
// The mirror lives at the bottom of the terminal's output, below what the
// shell showed before: screen row 1 is the line the cursor was on at start,
// and lines open with real line feeds as the program reaches them. A scroll
// of the screen is a line feed on the terminal's bottom line, so the
// terminal's scrollback keeps the history; a clear starts a fresh screen
// below the last row in use, leaving the old one in the history too.
//
// A terminal narrower than the screen gets each row wrapped as its own line
// wrap would: column c of a row is on the row's line (c - 1) / width. A row
// takes as many lines as the columns written to it need; when it grows while
// rows below it are on the terminal already, those are drawn again one line
// further down. Lines that scrolled out of the terminal's height are left
// alone (the cursor cannot reach them). After a resize the whole screen is
// drawn afresh below what the terminal shows, at the new size.
#pragma once
#include <array>
#include <functional>
#include <ostream>
#include <string>

#include "platform/host/renderer.h"

namespace host {

class TerminalRenderer : public Renderer {
 public:
  struct Size {
    int width;
    int height;
  };
  // Asked at every sync: the terminal's new size, or false when it has not
  // changed since the last answer.
  using SizeChange = std::function<bool(Size &)>;

  // `width` and `height`: the terminal's size in cells. `colour` false
  // (NO_COLOR) keeps blink but drops the colours.
  TerminalRenderer(const Screen &screen, std::ostream &out, int width, int height, bool colour,
                   SizeChange size_change = nullptr);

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

  // The terminal has a new size (see above).
  void resize(int width, int height);

 private:
  // Line numbers count from screen row 1's first line, 0-based.
  int top(int row) const;
  int lines_for(int column) const { return (column - 1) / width_ + 1; }
  bool reachable(int line) const { return line >= lines_ - height_; }
  // Gives `row` at least `need` lines; false when that would mean moving
  // lines that have scrolled out of reach.
  bool grow(int row, int need);
  void draw_line(int row, int part);
  void move_to(int line, int column);
  void set_attr(int key);
  int attr_key(uint8_t attr) const;
  void new_line();
  int last_used_row() const;
  void out_flush();

  const Screen &screen_;
  std::ostream &out_;
  int width_;
  int height_;
  bool colour_;
  SizeChange size_change_;
  std::string buffer_;
  // The terminal lines each screen row takes (index 1 to 25).
  std::array<int, Screen::kRows + 1> parts_{};
  // Lines that exist on the terminal, from row 1's first one down.
  int lines_ = 1;
  // Where the terminal's cursor is; column 0: not known (after the last
  // column, where terminals differ).
  int line_ = 0;
  int column_ = 0;
  int attr_ = -1;  // -1: not known
  bool echoing_ = false;
};

}  // namespace host
