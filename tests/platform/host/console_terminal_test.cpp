// The live mirror: the renderer's ANSI output is played on a small model of a
// terminal, which must then show what the screen holds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/host/terminal_renderer.h"

namespace {

using host::Screen;

// Just enough of an ANSI terminal: CR, LF, CUU, CUD, CHA, EL, SGR, autowrap
// with the pending-wrap state, a scrollback, and a resize that keeps the
// lines as they are (cut or padded, no reflow) and the cursor on its line.
class Terminal {
 public:
  struct Cell {
    std::string glyph = " ";
    int fg = 7;
    bool blink = false;
  };

  Terminal(int width, int height) : width_(width), height_(height) {
    lines_.assign(static_cast<std::size_t>(height), blank());
  }

  void feed(const std::string &bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      unsigned char ch = static_cast<unsigned char>(bytes[i]);
      if (ch == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences expected";
        std::size_t j = i + 2;
        while (j < bytes.size() && (isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) ++j;
        ASSERT_LT(j, bytes.size());
        csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
      } else if (ch == '\r') {
        x_ = 0, wrap_ = false, ++i;
      } else if (ch == '\n') {
        line_feed(), wrap_ = false, ++i;
      } else {
        ASSERT_GE(ch, 0x20) << "control character sent to the terminal";
        std::size_t n = ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
        put(bytes.substr(i, n));
        i += n;
      }
    }
  }

  // Lines of the whole history, screen included, trailing blanks removed.
  std::string line(std::size_t i) const {
    std::string text;
    for (const Cell &c : lines_[i]) text += c.glyph;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  const Cell &cell(std::size_t line, int column) const { return lines_[line][static_cast<std::size_t>(column - 1)]; }
  void resize(int width, int height) {
    std::size_t at = cursor_line();
    width_ = width;
    height_ = height;
    for (auto &l : lines_) l.resize(static_cast<std::size_t>(width));
    while (lines_.size() < static_cast<std::size_t>(height)) lines_.push_back(blank());
    y_ = std::max(0, static_cast<int>(at) - static_cast<int>(lines_.size()) + height);
    x_ = std::min(x_, width - 1);
    wrap_ = false;
  }
  std::size_t cursor_line() const {
    return lines_.size() - static_cast<std::size_t>(height_) + static_cast<std::size_t>(y_);
  }
  int cursor_column() const { return x_ + 1; }
  std::size_t lines() const { return lines_.size(); }
  int fg() const { return fg_; }
  bool blink() const { return blink_; }

 private:
  std::vector<Cell> blank() const { return std::vector<Cell>(static_cast<std::size_t>(width_)); }
  std::vector<Cell> &row() { return lines_[cursor_line()]; }

  void line_feed() {
    if (y_ + 1 < height_)
      ++y_;
    else
      lines_.push_back(blank());
  }
  void put(const std::string &glyph) {
    if (wrap_) {
      x_ = 0, wrap_ = false;
      line_feed();
    }
    row()[static_cast<std::size_t>(x_)] = Cell{glyph, fg_, blink_};
    if (x_ + 1 < width_)
      ++x_;
    else
      wrap_ = true;
  }
  void csi(const std::string &params, char op) {
    std::vector<int> p;
    std::stringstream ss(params);
    for (std::string item; std::getline(ss, item, ';');) p.push_back(item.empty() ? 0 : std::stoi(item));
    int n = p.empty() ? 1 : std::max(p[0], 1);
    wrap_ = false;
    switch (op) {
      case 'A': y_ = std::max(0, y_ - n); break;
      case 'B': y_ = std::min(height_ - 1, y_ + n); break;
      case 'G': x_ = std::min(width_ - 1, n - 1); break;
      case 'K':
        for (int c = x_; c < width_; ++c) row()[static_cast<std::size_t>(c)] = Cell{};
        break;
      case 'm':
        if (p.empty()) p.push_back(0);
        for (int v : p) {
          if (v == 0)
            fg_ = 7, blink_ = false;
          else if (v == 5)
            blink_ = true;
          else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97))
            fg_ = v;
          else
            ADD_FAILURE() << "SGR " << v;
        }
        break;
      default: ADD_FAILURE() << "unexpected CSI " << op;
    }
  }

  int width_, height_;
  std::vector<std::vector<Cell>> lines_;
  int x_ = 0, y_ = 0;
  bool wrap_ = false;
  int fg_ = 7;
  bool blink_ = false;
};

class Mirror : public ::testing::Test {
 protected:
  void start(int width, int height, bool colour = true) {
    colour_ = colour;
    width_ = width;
    height_ = height;
    terminal_ = std::make_unique<Terminal>(width, height);
    renderer_ = std::make_unique<host::TerminalRenderer>(screen_, out_, width, height, colour);
    screen_.set_observer(renderer_.get());
  }
  void plain(const std::string &text) {
    for (char ch : text) screen_.put_plain(static_cast<uint8_t>(ch));
    renderer_->sync();
  }
  void coloured(const std::string &text, int attr) {
    for (char ch : text) screen_.put_coloured(static_cast<uint8_t>(ch), static_cast<uint8_t>(attr));
    renderer_->sync();
  }
  void go(int column, int row) {
    screen_.move_to(column, row);
    renderer_->sync();
  }
  // Plays what the renderer sent since the last call.
  void play() {
    std::string all = out_.str();
    terminal_->feed(all.substr(played_));
    played_ = all.size();
  }
  static int sgr_of(uint8_t attr) {
    static const int table[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    return table[attr & 15];
  }
  // The terminal lines a row takes: its text wrapped at the width.
  int parts(int row) const {
    int used = static_cast<int>(screen_.row_text(row).size());
    return used == 0 ? 1 : (used - 1) / width_ + 1;
  }
  int top(int row) const {
    int line = 0;
    for (int r = 1; r < row; ++r) line += parts(r);
    return line;
  }
  // Every screen row the terminal can reach reads the same, wrapped as the
  // terminal wraps, in the same colours, and the cursors agree (past a row's
  // last line the cursor stays at its end). Rows not opened yet are blank.
  void expect_mirrored() {
    play();
    const Terminal &t = *terminal_;
    int row = screen_.row(), part = (screen_.column() - 1) / width_;
    int cursor_offset = top(row) + std::min(part, parts(row) - 1);
    ASSERT_EQ(t.cursor_column(), part < parts(row) ? (screen_.column() - 1) % width_ + 1 : width_);
    long row1 = static_cast<long>(t.cursor_line()) - cursor_offset;
    long visible_top = static_cast<long>(t.lines()) - height_;
    for (int r = 1; r <= Screen::kRows; ++r) {
      for (int k = 0; k < parts(r); ++k) {
        long line = row1 + top(r) + k;
        if (line < visible_top) continue;
        if (line >= static_cast<long>(t.lines())) {
          ASSERT_EQ(screen_.row_text(r), "") << "row " << r << " never reached the terminal";
          continue;
        }
        for (int x = 1; x <= width_ && k * width_ + x <= Screen::kColumns; ++x) {
          int c = k * width_ + x;
          const host::Cell &want = screen_.at(r, c);
          const Terminal::Cell &got = t.cell(static_cast<std::size_t>(line), x);
          ASSERT_EQ(got.glyph, std::string(host::glyph(want.ch))) << "row " << r << " column " << c;
          if (want.ch == ' ') continue;
          int fg = colour_ && (want.attr & 15) != 7 ? sgr_of(want.attr) : 7;
          ASSERT_EQ(got.fg, fg) << "row " << r << " column " << c;
          ASSERT_EQ(got.blink, host::blinks(want.attr)) << "row " << r << " column " << c;
        }
      }
    }
  }

  Screen screen_;
  std::ostringstream out_;
  std::unique_ptr<host::TerminalRenderer> renderer_;
  std::unique_ptr<Terminal> terminal_;
  std::size_t played_ = 0;
  bool colour_ = true;
  int width_ = 80, height_ = 25;
};

TEST_F(Mirror, ASmallSceneInColourAndBlink) {
  start(80, 25);
  screen_.clear();
  plain("CDRW Firmware Upgrade program (V5.0)\n");
  plain("Detecting CDRW drives (Check 2 IDE cables, 4 ports)\nCheck IDE #0");
  int x = screen_.column(), y = screen_.row();
  for (char spin : std::string("\\|/-")) {
    go(x, y);
    plain(std::string(" ") + spin);
    expect_mirrored();
  }
  go(x, y);
  plain(" ok.\n");
  coloured("Error code 0x24\r\n", 4);
  coloured("Please don't turn off the power.\r\n", 138);
  go(5, 2);
  coloured("X", 14);
  expect_mirrored();

  const std::string out = out_.str();
  EXPECT_NE(out.find("\x1b[0;31mError code 0x24"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0;92;5mPlease"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0;93mX"), std::string::npos);

  renderer_->finish();
  play();
  // Below the last row in use, in the default colours.
  EXPECT_EQ(terminal_->cursor_line(), 5u);
  EXPECT_EQ(terminal_->cursor_column(), 1);
  EXPECT_EQ(terminal_->fg(), 7);
  EXPECT_FALSE(terminal_->blink());
}

TEST_F(Mirror, NoColorKeepsBlinkButDropsColours) {
  start(80, 25, false);
  coloured("red ", 4);
  coloured("blink", 138);
  plain("\n");
  expect_mirrored();
  const std::string out = out_.str();
  for (const char *sgr : {"31m", "92", ";3", ";9"}) EXPECT_EQ(out.find(sgr), std::string::npos) << sgr;
  EXPECT_NE(out.find("\x1b[0;5mblink"), std::string::npos);
}

TEST_F(Mirror, ScrollingKeepsTheHistoryInTheTerminal) {
  for (int height : {25, 24, 40}) {
    SCOPED_TRACE(height);
    screen_ = Screen();
    out_.str("");
    played_ = 0;
    start(80, height);
    screen_.clear();
    for (int i = 1; i <= 40; ++i) {
      plain("line " + std::to_string(i) + "\n");
      expect_mirrored();
    }
    coloured(std::string(85, '#'), 12);  // wraps on the bottom row
    expect_mirrored();
    for (int i = 1; i <= 40; ++i)
      EXPECT_EQ(terminal_->line(static_cast<std::size_t>(i - 1)), "line " + std::to_string(i));
    // Back up to a row still on the terminal.
    go(3, Screen::kRows - height + 2 > 1 ? Screen::kRows - height + 2 : 1);
    plain("up");
    expect_mirrored();
  }
}

TEST_F(Mirror, ANarrowTerminalWrapsARowAsItsOwnLineWrapWould) {
  start(60, 20);
  const std::string total = "Total 3 drives detected but only the following drives can be upgraded.";
  plain(total + "\n");
  expect_mirrored();
  plain(std::string(80, 'b'));  // a whole row: the cursor goes on to the next one
  expect_mirrored();
  plain("short\n");
  expect_mirrored();
  EXPECT_EQ(terminal_->line(0), total.substr(0, 60));
  EXPECT_EQ(terminal_->line(1), total.substr(60));
  EXPECT_EQ(terminal_->line(2), std::string(60, 'b'));
  EXPECT_EQ(terminal_->line(3), std::string(20, 'b'));
  EXPECT_EQ(terminal_->line(4), "short");
}

// A row that grows past the width while rows below it are on the terminal:
// they move down a line, nothing is lost, and the cursor goes on right.
TEST_F(Mirror, ARowThatGrowsPushesTheRowsBelowDown) {
  start(60, 20);
  plain("Start to adjust laser...\nstatus = 01 00 00 00\nbelow\n");
  go(58, 1);
  coloured("spinning past the edge", 12);
  expect_mirrored();
  EXPECT_EQ(terminal_->line(2), "status = 01 00 00 00");
  EXPECT_EQ(terminal_->line(3), "below");
  go(1, 2);
  plain("status = 05 02 00 00");
  expect_mirrored();
  go(1, 4);
  plain("on");
  expect_mirrored();
}

// The spinner's anchor past the width: each step rewrites the same cells
// on the row's second line, and the terminal gets no line more.
TEST_F(Mirror, ASpinnerPastTheWidthTurnsInPlace) {
  start(40, 20);
  plain("Detecting CDRW drives (Check 2 IDE cables, 4 ports)");
  int x = screen_.column(), y = screen_.row();
  std::size_t lines = 0;
  for (char spin : std::string("\\|/-\\|")) {
    go(x, y);
    plain(std::string(" ") + spin);
    expect_mirrored();
    if (lines == 0) lines = terminal_->lines();
    EXPECT_EQ(terminal_->lines(), lines);
  }
  go(x, y);
  plain(" ok.\n");
  expect_mirrored();
  EXPECT_EQ(terminal_->line(1), "s, 4 ports) ok.");
}

// A resize (the terminal neither reflowing nor clearing): the screen is
// drawn afresh below what the terminal shows, at the new size, and goes on
// from there; the old lines stay in the history.
TEST_F(Mirror, AfterAResizeTheScreenIsDrawnAgainAtTheNewSize) {
  start(80, 25);
  for (int i = 1; i <= 30; ++i)
    plain("line " + std::to_string(i) + " of a run that is longer than sixty columns, " + std::string(10, '*') + "\n");
  plain("Wait drive ready to adjust laser");
  expect_mirrored();
  for (auto [w, h] : {std::pair{60, 20}, std::pair{100, 40}, std::pair{30, 10}}) {
    SCOPED_TRACE(w);
    width_ = std::min(w, 80);
    height_ = h;
    terminal_->resize(w, h);
    renderer_->resize(w, h);
    renderer_->sync();
    expect_mirrored();
    plain(" ok.\nStart to adjust laser...(need about 30 secs)\n");
    expect_mirrored();
  }
}

// A line for the operator beside the screen (a signal held during a
// download): below the screen so far, and the screen goes on afresh below.
TEST_F(Mirror, ALineAsideComesBetweenTheScreenSoFarAndAFreshCopy) {
  start(80, 25);
  plain("Please don't turn off the power.\nupgrading firmware.. \\");
  expect_mirrored();
  EXPECT_TRUE(renderer_->aside("held: the run ends on its own."));
  expect_mirrored();
  plain("\bok.\nService firmware upgrade successfully.\n");
  expect_mirrored();
  EXPECT_EQ(terminal_->line(0), "Please don't turn off the power.");
  EXPECT_EQ(terminal_->line(1), "upgrading firmware.. \\");
  // Below everything the terminal shows, as after a resize.
  std::size_t aside = 2;
  while (aside < terminal_->lines() && terminal_->line(aside) != "held: the run ends on its own.") ++aside;
  ASSERT_LT(aside, terminal_->lines());
  EXPECT_EQ(terminal_->line(aside + 1), "Please don't turn off the power.");
  EXPECT_EQ(terminal_->line(aside + 2), "upgrading firmware.. ok.");
}

TEST_F(Mirror, AClearStartsAFreshScreenBelowTheOldOne) {
  start(80, 25);
  plain("old one\nold two\n");
  screen_.clear();
  renderer_->sync();
  plain("new");
  expect_mirrored();
  EXPECT_EQ(terminal_->line(0), "old one");
  EXPECT_EQ(terminal_->line(1), "old two");
  EXPECT_EQ(terminal_->line(2), "new");
}

TEST_F(Mirror, ALineTheTerminalEchoedIsNotDrawnTwice) {
  // The question takes two lines of a terminal of 40 columns.
  for (auto [row, width] : {std::pair{3, 80}, std::pair{25, 80}, std::pair{3, 40}, std::pair{25, 40}}) {
    SCOPED_TRACE(row);
    SCOPED_TRACE(width);
    screen_ = Screen();
    out_.str("");
    played_ = 0;
    start(width, 25);
    go(1, row);
    plain("Which drive do you want to upgrade (q: quit) ?");
    renderer_->before_input();
    play();
    terminal_->feed("1\r\n");  // the terminal's own echo of what was typed
    renderer_->begin_echo();
    plain("1\n");
    renderer_->end_echo();
    expect_mirrored();
    plain("Port known!!\n");
    expect_mirrored();
  }
}

}  // namespace
