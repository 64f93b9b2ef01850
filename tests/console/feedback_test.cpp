// The spinner at its anchor and the three diagnostic displays, read off the
// simulated screen and the transcript.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/feedback.h"
#include "platform/dos.h"
#include "platform/host/console.h"
#include "support/support.h"
#include "transport/packet_engine.h"

namespace {

// Columns count from 1, as wherex does. A column past the end of the row's text reads as a blank.
char cell(support::TestPc &pc, int column, int row) {
  std::string text = pc.row(row);
  return column <= static_cast<int>(text.size()) ? text[column - 1] : ' ';
}

TEST(Spinner, TurnsInOneCellThroughItsCycle) {
  support::TestPc pc;
  dos_printf("downloading firmware");
  ShowStatics(1);
  // The text fills columns 1 to 20, so the anchor is column 21. The spinner turns one cell further
  // on, in column 22, which leaves a blank between.
  EXPECT_EQ(xpos, 21);
  EXPECT_EQ(ypos, 1);
  std::string seen(1, cell(pc, 22, 1));
  for (int i = 0; i < 4; i++) {
    ShowStatics(0);
    seen += cell(pc, 22, 1);
  }
  // The anchoring call draws the first backslash. The four turns then give the bar, slash, hyphen
  // and backslash again, so the cycle has four steps.
  EXPECT_EQ(seen, "\\|/-\\");
  EXPECT_EQ(pc.row(1), "downloading firmware \\");
  EXPECT_EQ(wherex(), 23);
}

TEST(Spinner, NewAnchorRestartsTheCycleAtItsPlace) {
  support::TestPc pc;
  dos_printf("first");
  ShowStatics(1);
  ShowStatics(0);  // vertical bar next
  dos_printf("\nsecond step");
  ShowStatics(1);
  EXPECT_EQ(ypos, 2);
  EXPECT_EQ(pc.row(2), "second step \\");
  EXPECT_EQ(pc.row(1), "first |");
  // Anchoring draws step 0 and leaves step 1 as the next, however far the earlier spinner had
  // turned.
  EXPECT_EQ(nextstep, 1);
}

TEST(Spinner, ClosingAtTheAnchorOverwritesTheSpinner) {
  support::TestPc pc;
  dos_printf("Wait drive ready to adjust laser");
  ShowStatics(1);
  ShowStatics(0);
  ShowStatics(0);
  // The anchor is column 33 and the spinner cell column 34, so the blank of " ok." lands on the
  // anchor and its "o" replaces the spinner. Without the leading blank the "k" would land there
  // instead.
  gotoxy(xpos, ypos);
  dos_printf(" ok.\n");
  EXPECT_EQ(pc.row(1), "Wait drive ready to adjust laser ok.");
}

TEST(StatusDisplay, MarksTheSetBitsOf0x58) {
  support::TestPc pc;
  ShowStatus(0x58);
  EXPECT_EQ(pc.row(1), "");
  EXPECT_EQ(pc.row(2), "Status:58");
  EXPECT_EQ(pc.row(3), "   D7      D6      D5      D4      D3      D2      D1      D0");
  EXPECT_EQ(pc.row(4), "    BSY    DRDY    Res.     DSC     DRQ    CORR    Res.   CHECK");
  // X under D6, D4 and D3 only.
  EXPECT_EQ(pc.row(5), "            X               X       X");
  EXPECT_EQ(wherey(), 6);
  EXPECT_EQ(wherex(), 1);
}

TEST(StatusDisplay, BlankPadsASmallValue) {
  support::TestPc pc;
  ShowStatus(0x01);
  EXPECT_EQ(pc.row(2), "Status: 1");
  EXPECT_EQ(pc.row(5), std::string(7 * 8 + 4, ' ') + "X");  // under D0 only
}

TEST(TransferDump, NothingForAnEmptyCount) {
  support::TestPc pc;
  byte_count_save = 0;
  DisplayTransferData();
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 1);
  pc.machine().console().finish();
  EXPECT_EQ(pc.output(), "");
}

TEST(TransferDump, TwentyBytesMakeAFullAndAShortRow) {
  support::TestPc pc;
  const char *text = "ATAPI   CD-R/RW 52X ";
  memcpy(receive_mem, text, 20);
  byte_count_save = 20;
  DisplayTransferData();
  // The 48 hyphens span 16 bytes of three columns each, two hex digits and a blank.
  std::string rule = "-----" + std::string(48, '-') + " + ------------------";
  std::string header = "     ";
  for (int i = 0; i < 16; i++) header += (i < 10 ? "0" : "") + std::to_string(i) + " ";
  header += " |     ASCII CODE";
  EXPECT_EQ(pc.row(2), header);
  EXPECT_EQ(pc.row(3), rule);
  // The 16th byte is a blank (20), so the expected text column stops after "RW".
  EXPECT_EQ(pc.row(4), "00 : 41 54 41 50 49 20 20 20 43 44 2d 52 2f 52 57 20  | ATAPI   CD-R/RW");
  // Bytes 16 to 19 are left for this row. The 12 absent ones are padded with 12 * 3 = 36 blanks,
  // which keeps the text column aligned.
  EXPECT_EQ(pc.row(5), "01 : 35 32 58 20 " + std::string(36, ' ') + " | 52X");
  EXPECT_EQ(pc.row(6), rule);
  // No line end after the closing rule.
  EXPECT_EQ(wherey(), 6);
}

TEST(PositionCaption, NamesTheFourPositionsAndNothingElse) {
  const char *expected[4] = {"On IDE #1 master port", "On IDE #1 slave port", "On IDE #2 master port",
                             "On IDE #2 slave port"};
  for (int position = 0; position < 4; position++) {
    support::TestPc pc;
    display_msg(static_cast<int16_t>(position));
    EXPECT_EQ(pc.row(1), expected[position]);
    EXPECT_EQ(wherey(), 1);
  }
  // One value just past each end of the range 0 to 3.
  for (int position : {4, -1}) {
    support::TestPc pc;
    display_msg(static_cast<int16_t>(position));
    EXPECT_EQ(wherex(), 1) << position;
    pc.machine().console().finish();
    EXPECT_EQ(pc.output(), "") << position;
  }
}

}  // namespace
