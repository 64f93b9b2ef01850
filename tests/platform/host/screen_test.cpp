/*
 * Plays short scripts of text, cursor moves and clears onto a fresh Screen, then reads back row
 * text, cell attributes and the cursor. A table covers the cases that need only text and cursor;
 * separate tests look at attributes, scrolling and clearing. Plain and coloured output go through
 * different calls because they differ: a plain line feed also returns to column 1, and plain text
 * keeps the attribute already in the cell.
 */
#include "platform/host/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::Screen;

// One step of a scene: plain or coloured text, a cursor move, a clear.
struct Op {
  enum Kind { Plain, Coloured, Goto, Clear } kind;
  std::string text;
  int a = 0;  // attribute, or column
  int b = 0;  // row
};

Op plain(std::string t) { return {Op::Plain, std::move(t)}; }
Op coloured(std::string t, int attr) { return {Op::Coloured, std::move(t), attr}; }
// Column comes first here, while Screen::at() takes the row first.
Op go(int column, int row) { return {Op::Goto, "", column, row}; }
Op cls() { return {Op::Clear, ""}; }

// Does not reset the screen, so a second call goes on from the cursor and cells the last one left;
// the scrolling test relies on this.
void play(Screen &screen, const std::vector<Op> &ops) {
  for (const Op &op : ops) {
    switch (op.kind) {
      case Op::Plain:
        for (char ch : op.text) screen.put_plain(static_cast<uint8_t>(ch));
        break;
      case Op::Coloured:
        for (char ch : op.text) screen.put_coloured(static_cast<uint8_t>(ch), static_cast<uint8_t>(op.a));
        break;
      case Op::Goto: screen.move_to(op.a, op.b); break;
      case Op::Clear: screen.clear(); break;
    }
  }
}

// Rows beyond those listed are not compared, so an empty list checks the cursor alone.
struct Case {
  const char *name;
  std::vector<Op> ops;
  std::vector<std::string> rows;  // rows 1.. that must read so
  int column, row;                // cursor afterwards
};

TEST(Screen, TextCursorAndLineEnds) {
  const std::string x80(80, 'x');
  // For the tab case, "ab" leaves the cursor at column 3, the tab moves it to 9, "c" lands there
  // and the cursor ends at 10.
  const Case cases[] = {
      {"plain newline is CR LF", {plain("ab\ncd")}, {"ab", "cd"}, 3, 2},
      {"coloured newline is LF only", {coloured("ab\ncd", 4)}, {"ab", "  cd"}, 5, 2},
      {"coloured CR LF", {coloured("ab\r\ncd", 4)}, {"ab", "cd"}, 3, 2},
      {"plain CR returns to column 1", {plain("abc\rX")}, {"Xbc"}, 2, 1},
      {"writing column 80 wraps at once", {plain(x80)}, {x80, ""}, 1, 2},
      {"wrap continues on the next row", {plain(x80 + "yz")}, {x80, "yz"}, 3, 2},
      {"coloured output wraps too", {coloured(x80 + "y", 2)}, {x80, "y"}, 2, 2},
      {"backspace moves left and erases nothing", {plain("abc\b\bX")}, {"aXc"}, 3, 1},
      {"backspace stops at column 1", {plain("\b\bA")}, {"A"}, 2, 1},
      {"tab goes to the next multiple of eight", {plain("ab\tc")}, {"ab      c"}, 10, 1},
      {"bell changes nothing", {plain("a\ab")}, {"ab"}, 3, 1},
      {"gotoxy is 1-based", {go(5, 3), plain("Q")}, {"", "", "    Q"}, 6, 3},
      {"gotoxy to the last cell", {go(80, 25)}, {}, 80, 25},
      {"gotoxy outside is ignored", {go(3, 2), go(0, 1), go(81, 1), go(1, 0), go(1, 26), go(-4, -4)}, {}, 3, 2},
      {"clear blanks and homes", {plain("junk\nmore"), cls()}, {"", ""}, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    play(screen, c.ops);
    // The vector counts from 0 and the screen from 1. A blank row reads as an empty string.
    for (std::size_t r = 0; r < c.rows.size(); ++r)
      EXPECT_EQ(screen.row_text(static_cast<int>(r) + 1), c.rows[r]) << "row " << r + 1;
    EXPECT_EQ(screen.column(), c.column);
    EXPECT_EQ(screen.row(), c.row);
  }
}

TEST(Screen, PlainOutputKeepsTheCellsAttribute) {
  Screen screen;
  play(screen, {coloured("RED", 4), plain("!"), go(1, 1), plain("ab")});
  EXPECT_EQ(screen.row_text(1), "abD!");
  // Over coloured cells plain text takes their colour; on fresh cells, 7.
  const int want[] = {4, 4, 4, 7};
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(screen.at(1, c).attr, want[c - 1]) << c;
}

// Row text cannot show the colour of a blank, so the attributes of columns 1 and 3 are read cell
// by cell.
TEST(Screen, ColouredOutputWritesItsAttributeEvenOnBlanks) {
  Screen screen;
  play(screen, {coloured(" x ", 138)});
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(screen.at(1, c).attr, 138);
  EXPECT_EQ(screen.at(1, 4).attr, 7);
}

TEST(Screen, ScrollsAtTheBottomWithFreshLightGreyRows) {
  Screen screen;
  // The CR is needed because a coloured line feed keeps the column; without it each line would
  // start further right.
  for (int i = 1; i <= 25; ++i) play(screen, {coloured("line " + std::to_string(i) + "\r\n", 4)});
  // The 25th line end scrolled once: line 1 is gone, row 25 is new.
  EXPECT_EQ(screen.row_text(1), "line 2");
  EXPECT_EQ(screen.row_text(24), "line 25");
  EXPECT_EQ(screen.row_text(25), "");
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.column(), 1);
  // The scroll was caused by output in attribute 4, so 7 here shows that the new row does not take
  // the writer's colour.
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(screen.at(25, c), (host::Cell{' ', 7}));
  EXPECT_EQ(screen.at(24, 1).attr, 4);

  // Wrapping past the last cell scrolls too.
  play(screen, {go(80, 25), plain("#")});
  // The "#" was put in row 25, column 80; the wrap moved its row up to 24.
  EXPECT_EQ(screen.row_text(24), std::string(79, ' ') + "#");
  EXPECT_EQ(screen.row(), 25);
}

TEST(Screen, ClearLeavesBlanksInLightGrey) {
  Screen screen;
  play(screen, {coloured("abc", 0x1E), go(40, 12), coloured("z", 12), cls()});
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(screen.at(r, c), (host::Cell{' ', 7})) << r << "," << c;
}

}  // namespace
