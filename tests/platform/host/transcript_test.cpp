/*
 * Checks the text transcript that an observer writes while a Screen is drawn on. Tests put
 * characters on the screen only; the renderer writes a row out when a line feed or a wrap leaves
 * it, when scrolling or a clear would lose it, or when finish() is called. With colour on, it also
 * puts escape sequences around runs of cells that are not light grey.
 */
#include "platform/host/transcript_renderer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using host::Screen;

// A screen with a transcript of it.
class Transcript : public ::testing::Test {
 protected:
  // The screen gets a bare pointer, so renderer_ has to stay alive as long as the screen is drawn
  // on.
  void start(bool colour) {
    renderer_ = std::make_unique<host::TranscriptRenderer>(screen_, out_, colour);
    screen_.set_observer(renderer_.get());
  }
  void SetUp() override { start(false); }

  void plain(const std::string &text) {
    for (char ch : text) screen_.put_plain(static_cast<uint8_t>(ch));
  }
  void coloured(const std::string &text, int attr) {
    for (char ch : text) screen_.put_coloured(static_cast<uint8_t>(ch), static_cast<uint8_t>(attr));
  }
  // Returns the whole transcript, including rows written before this call.
  std::string finish() {
    renderer_->finish();
    return out_.str();
  }

  Screen screen_;
  std::ostringstream out_;
  // Declared last and so destroyed first, before the screen and the stream it was built with.
  std::unique_ptr<host::TranscriptRenderer> renderer_;
};

// The blanks after "notice" are dropped, as the last check shows.
TEST_F(Transcript, ARowIsWrittenWhenALineFeedLeavesIt) {
  plain("Detecting");
  EXPECT_EQ(out_.str(), "");
  plain("\n");
  EXPECT_EQ(out_.str(), "Detecting\n");
  coloured("notice   \r\n", 9);
  EXPECT_EQ(out_.str(), "Detecting\nnotice\n");
}

// Column 80 wraps at once, so the row is out before any "b" is put and without a line feed.
TEST_F(Transcript, ARowIsWrittenWhenOutputWrapsPastTheEdge) {
  plain(std::string(80, 'a'));
  EXPECT_EQ(out_.str(), std::string(80, 'a') + "\n");
  plain("bb");
  EXPECT_EQ(finish(), std::string(80, 'a') + "\nbb\n");
}

TEST_F(Transcript, RowsWithNothingWrittenAreNotWritten) {
  // Line ends alone write nothing; cursor moves write nothing.
  plain("\n\nCheck IDE #0");
  screen_.move_to(1, 10);
  plain("\n");
  EXPECT_EQ(finish(), "Check IDE #0\n");
}

TEST_F(Transcript, ARowRewrittenInPlaceIsWrittenEachTime) {
  // A status line anchored and rewritten: every poll is a line, even when
  // its text does not change.
  const char *polls[] = {"01 00 00 00", "01 00 00 00", "05 02 00 00"};
  // The first two polls have the same text and both appear: what counts is that the row was
  // written to, not that it changed.
  for (const char *poll : polls) {
    screen_.move_to(1, 7);
    coloured(poll, 14);
    coloured("\r\n", 14);
  }
  EXPECT_EQ(finish(), "01 00 00 00\n01 00 00 00\n05 02 00 00\n");
}

// The line feed writes "first". Putting "F" over it makes the row unwritten again, so finish()
// writes it once more as "First". The final order is by row, not by the time of writing.
TEST_F(Transcript, TheEndWritesUnwrittenRowsTopToBottom) {
  plain("first\nsecond");
  screen_.move_to(1, 1);
  plain("F");
  screen_.move_to(1, 20);
  plain("last");
  screen_.move_to(1, 5);
  EXPECT_EQ(finish(), "first\nFirst\nsecond\nlast\n");
}

// The new text covers columns 1 to 16 of a 20-column one, so "er 1" stays in columns 17 to 20.
// Moving the cursor back wrote nothing, which is why the longer text does not appear on its own.
TEST_F(Transcript, AnOverwriteShowsWhatTheRowHoldsThen) {
  // A shorter text over a longer one keeps the longer one's tail.
  plain("Retry adjust laser 1");
  screen_.move_to(1, 1);
  coloured("Adjust laser ok.\r\n", 9);
  EXPECT_EQ(finish(), "Adjust laser ok.er 1\n");
}

TEST_F(Transcript, NothingScrolledOffOrClearedIsLost) {
  screen_.move_to(1, 1);
  plain("top, never left by a line feed");
  screen_.move_to(1, 25);
  plain("bottom\n");  // leaves row 25, then scrolls row 1 away
  plain("before the clear");
  screen_.clear();
  plain("after");
  // "bottom" comes first because its row is written as the line feed leaves it, before the scroll
  // pushes row 1 off.
  EXPECT_EQ(finish(), "bottom\ntop, never left by a line feed\nbefore the clear\nafter\n");
}

// The unwritten mark has to move up with its text. Left at row 24, it would make finish() write
// "x" a second time and lose "unwritten".
TEST_F(Transcript, ScrollingKeepsTrackOfWhichRowsAreUnwritten) {
  screen_.move_to(1, 24);
  plain("unwritten");  // row 24, about to become row 23
  screen_.move_to(1, 25);
  plain("x\n");
  EXPECT_EQ(out_.str(), "x\n");
  EXPECT_EQ(screen_.row_text(23), "unwritten");
  EXPECT_EQ(finish(), "x\nunwritten\n");
}

TEST_F(Transcript, NoEscapeSequencesWithoutForcedColour) {
  coloured("red", 4);
  coloured(" blink", 138);
  plain("\n");
  EXPECT_EQ(finish(), "red blink\n");
}

// The escape byte comes out as an arrow, so text on the screen cannot send commands to the
// terminal that shows the transcript.
TEST_F(Transcript, ControlBytesInTheTextAreShownAsGlyphs) {
  plain("a\x1b[2Jb\x01\xdb");
  EXPECT_EQ(finish(), "a\u2190[2Jb\u263A\u2588\n");
}

TEST(TranscriptColour, RunsOfNonGreyCellsGetResetAndColour) {
  // The attribute's low bits are in PC order, where 1 is blue and 4 is red, so they map to 34 and
  // 31. 138 is 128 + 10: bright green, 92, with 5 for blink. 135 is light grey with blink and
  // still needs a sequence; only plain 7 has none.
  struct Case {
    int attr;
    const char *sgr;
  } cases[] = {
      {0, "\x1b[0;30m"},     {1, "\x1b[0;34m"},     {2, "\x1b[0;32m"},  {3, "\x1b[0;36m"},  {4, "\x1b[0;31m"},
      {5, "\x1b[0;35m"},     {6, "\x1b[0;33m"},     {8, "\x1b[0;90m"},  {9, "\x1b[0;94m"},  {10, "\x1b[0;92m"},
      {11, "\x1b[0;96m"},    {12, "\x1b[0;91m"},    {13, "\x1b[0;95m"}, {14, "\x1b[0;93m"}, {15, "\x1b[0;97m"},
      {138, "\x1b[0;92;5m"}, {135, "\x1b[0;37;5m"},
  };
  for (const Case &c : cases) {
    Screen screen;
    std::ostringstream out;
    host::TranscriptRenderer renderer(screen, out, true);
    screen.set_observer(&renderer);
    for (char ch : std::string("ab")) screen.put_plain(static_cast<uint8_t>(ch));
    for (char ch : std::string("Hi there")) screen.put_coloured(static_cast<uint8_t>(ch), static_cast<uint8_t>(c.attr));
    for (char ch : std::string("  ")) screen.put_coloured(static_cast<uint8_t>(ch), 7);
    screen.put_plain('z');
    screen.put_plain('\n');
    // The blanks after "Hi there" are in attribute 7, so the reset comes before them and not
    // before the "z".
    EXPECT_EQ(out.str(), std::string("ab") + c.sgr + "Hi there\x1b[0m  z\n") << c.attr;
  }
}

TEST(TranscriptColour, AdjacentRunsOfDifferentColoursEachGetTheirOwn) {
  Screen screen;
  std::ostringstream out;
  host::TranscriptRenderer renderer(screen, out, true);
  screen.set_observer(&renderer);
  for (char ch : std::string("ER")) screen.put_coloured(static_cast<uint8_t>(ch), 4);
  for (char ch : std::string("ok")) screen.put_coloured(static_cast<uint8_t>(ch), 10);
  // Trailing coloured blanks go with the other trailing blanks.
  for (char ch : std::string("   ")) screen.put_coloured(static_cast<uint8_t>(ch), 4);
  renderer.finish();
  // Each run is closed by its own reset before the next colour starts, and the three red blanks
  // leave no sequence behind.
  EXPECT_EQ(out.str(), "\x1b[0;31mER\x1b[0m\x1b[0;92mok\x1b[0m\n");
}

}  // namespace
