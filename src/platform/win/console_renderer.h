// The screen on a Windows console that takes no VT sequences (Windows 7, XP):
// its 25 rows drawn into the console's buffer with the DOS attributes, whose
// bits the console's character attributes share (blink aside). Row 1 is the
// line the cursor was on at start; a scroll of the screen moves the rows one
// line down the buffer, so the buffer keeps the history, and a clear starts
// a fresh screen below the last row in use.
#pragma once
#include <vector>

#include "platform/host/renderer.h"

namespace win {

class ConsoleRenderer : public host::Renderer {
 public:
  // `console`: the output handle. `colour` false (NO_COLOR) draws every cell
  // in light grey on black.
  ConsoleRenderer(const host::Screen &screen, void *console, bool colour);

  void cell_written(int, int) override { dirty_ = true; }
  void leaving_row(int) override {}
  void scrolling() override;
  void clearing() override;
  void sync() override;
  void before_input() override { sync(); }
  void finish() override;

 private:
  // Makes room for the screen's rows below `first` and puts them there.
  void place(int first);
  int last_used_row() const;

  const host::Screen &screen_;
  void *console_;
  bool colour_;
  int top_ = 0;  // the console's buffer line of row 1
  bool dirty_ = true;
};

}  // namespace win
