#include "platform/win/console_renderer.h"

#include <windows.h>

#include <string_view>

namespace win {

namespace {

constexpr WORD kPlain = 0x07;
constexpr WORD kNoBlink = 0x7F;

HANDLE handle_of(void *h) { return static_cast<HANDLE>(h); }

// The glyph of a character code (code page 437) as the console's UTF-16.
WCHAR wide_glyph(uint8_t ch) {
  std::string_view utf8 = host::glyph(ch);
  WCHAR wide[2] = {L' ', 0};
  if (MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide, 2) < 1) return L' ';
  return wide[0];
}

}  // namespace

ConsoleRenderer::ConsoleRenderer(const host::Screen &screen, void *console, bool colour)
    : screen_(screen), console_(console), colour_(colour) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  place(GetConsoleScreenBufferInfo(handle_of(console_), &info) ? info.dwCursorPosition.Y : 0);
}

void ConsoleRenderer::place(int first) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle_of(console_), &info)) return;
  int lines = info.dwSize.Y;
  if (first + host::Screen::kRows > lines) {
    // The buffer's oldest lines make room at its end.
    int up = first + host::Screen::kRows - lines;
    SMALL_RECT all{0, 0, static_cast<SHORT>(info.dwSize.X - 1), static_cast<SHORT>(lines - 1)};
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = kPlain;
    ScrollConsoleScreenBufferW(handle_of(console_), &all, nullptr, COORD{0, static_cast<SHORT>(-up)}, &blank);
    first -= up;
  }
  top_ = first < 0 ? 0 : first;
  dirty_ = true;
}

int ConsoleRenderer::last_used_row() const {
  int last = screen_.row();
  for (int row = host::Screen::kRows; row > last; --row)
    if (!screen_.row_text(row).empty()) return row;
  return last;
}

void ConsoleRenderer::scrolling() {
  // Row 1 as it is now stays in the buffer's history.
  sync();
  place(top_ + 1);
}

void ConsoleRenderer::clearing() {
  sync();
  place(top_ + last_used_row());
}

void ConsoleRenderer::sync() {
  if (dirty_) {
    CHAR_INFO cells[host::Screen::kRows * host::Screen::kColumns];
    for (int row = 1; row <= host::Screen::kRows; ++row) {
      for (int column = 1; column <= host::Screen::kColumns; ++column) {
        const host::Cell &cell = screen_.at(row, column);
        CHAR_INFO &out = cells[(row - 1) * host::Screen::kColumns + column - 1];
        out.Char.UnicodeChar = wide_glyph(cell.ch);
        out.Attributes = colour_ ? static_cast<WORD>(cell.attr & kNoBlink) : kPlain;
      }
    }
    SMALL_RECT area{0, static_cast<SHORT>(top_), host::Screen::kColumns - 1,
                    static_cast<SHORT>(top_ + host::Screen::kRows - 1)};
    WriteConsoleOutputW(handle_of(console_), cells, COORD{host::Screen::kColumns, host::Screen::kRows}, COORD{0, 0},
                        &area);
    dirty_ = false;
  }
  SetConsoleCursorPosition(handle_of(console_), COORD{static_cast<SHORT>(screen_.column() - 1),
                                                      static_cast<SHORT>(top_ + screen_.row() - 1)});
}

void ConsoleRenderer::finish() {
  sync();
  SetConsoleCursorPosition(handle_of(console_), COORD{0, static_cast<SHORT>(top_ + last_used_row())});
}

}  // namespace win
