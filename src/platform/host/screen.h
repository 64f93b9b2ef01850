// The simulated PC's 80x25 text screen: cells of character and attribute, a
// cursor, and the two ways DOS writes to it (BIOS teletype for standard
// output, direct video in the current text attribute for the console).
#pragma once
#include <cstdint>
#include <string>

#include "platform/screen/text.h"

namespace host {

// Told of every change a renderer has to mirror, as it happens (the events
// of the shared screen model: cell_written, leaving_row, scrolling, clearing).
class ScreenObserver : public screen::Observer {
 public:
  virtual ~ScreenObserver() = default;
};

using Cell = screen::Cell;
using screen::is_blank;

// The shared teletype, wrap and scroll rules (platform/screen/text.h) with
// the renderers' observer and std::string rows.
class Screen {
 public:
  static constexpr int kColumns = screen::kColumns;
  static constexpr int kRows = screen::kRows;
  static constexpr uint8_t kPlainAttr = screen::kPlainAttr;

  Screen();

  void set_observer(ScreenObserver *observer) { text_.set_observer(observer); }

  // Standard output: "\n" is CR LF and a character keeps its cell's attribute.
  void put_plain(uint8_t ch) { text_.put_plain(ch); }
  // Console output: the character takes `attr`, and "\n" is a line feed only.
  void put_coloured(uint8_t ch, uint8_t attr) { text_.put_coloured(ch, attr); }

  // Blanks in attribute 7, cursor at column 1, row 1.
  void clear() { text_.clear(); }
  // 1-based; a position outside the screen is ignored, as DOS's conio does.
  void move_to(int column, int row) { text_.move_to(column, row); }
  int column() const { return text_.column(); }
  int row() const { return text_.row(); }

  const Cell &at(int row, int column) const { return text_.at(row, column); }
  // The row's characters with trailing blanks removed.
  std::string row_text(int row) const;
  const screen::Text &text() const { return text_; }

 private:
  screen::Text text_;
};

}  // namespace host
