#include "platform/host/screen.h"

namespace host {

Screen::Screen() = default;

std::string Screen::row_text(int row) const {
  int end = text_.row_length(row);
  std::string text;
  for (int c = 1; c <= end; ++c) {
    uint8_t ch = text_.at(row, c).ch;
    text += ch == 0 ? ' ' : static_cast<char>(ch);
  }
  return text;
}

}  // namespace host
