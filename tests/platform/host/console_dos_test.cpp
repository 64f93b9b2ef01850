// The DOS services as the program calls them, on a whole simulated PC.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/dos.h"
#include "platform/host/console.h"
#include "platform/host/host.h"
#include "support/support.h"

namespace {

TEST(DosServices, PlainAndColouredOutputReachTheScreenAndTheTranscript) {
  support::TestPc pc;
  clrscr();
  EXPECT_EQ(dos_printf("%s\n", "CDRW Firmware Upgrade program (V5.0)"), 37);
  dos_printf("Check IDE #%d", 1);
  EXPECT_EQ(wherex(), 13);
  EXPECT_EQ(wherey(), 2);
  textcolor(4);
  cprintf("\nError %04X", 0x24);  // a line feed only: the column stays
  EXPECT_EQ(pc.row(3), std::string(12, ' ') + "Error 0024");
  EXPECT_EQ(pc.console().screen().at(3, 13).attr, 4);
  gotoxy(1, 2);
  dos_printf("C");
  EXPECT_EQ(pc.console().screen().at(2, 1).attr, 7);
  pc.console().finish();
  EXPECT_EQ(pc.output(), "CDRW Firmware Upgrade program (V5.0)\nCheck IDE #1\nCheck IDE #1\n" + std::string(12, ' ') +
                             "Error 0024\n");
}

TEST(DosServices, LongFormattedTextIsWrittenWhole) {
  support::TestPc pc;
  std::string path(3000, 'p');
  int n = dos_printf("Open file: %s error", path.c_str());
  EXPECT_EQ(n, 3000 + 17);
  pc.console().finish();
  // 3017 characters wrap over 37 rows of 80 and one of 57; only the last
  // 25 rows are still on the screen, but every row reached the transcript.
  std::string all;
  for (char ch : pc.output())
    if (ch != '\n') all += ch;
  EXPECT_EQ(all, "Open file: " + path + " error");
}

TEST(DosServices, ReadWordTakesTheTypedAnswers) {
  support::TestPc pc("", "  2\nquit\n");
  char ans[8];
  ASSERT_EQ(read_word(ans, sizeof ans), 1);
  EXPECT_STREQ(ans, "2");
  ASSERT_EQ(read_word(ans, sizeof ans), 1);
  EXPECT_STREQ(ans, "quit");
  EXPECT_EQ(read_word(ans, sizeof ans), 0);
}

TEST(DosServices, TicksRunAt18Point2ASecondAndDelaysMoveTime) {
  support::TestPc pc;
  int32_t start = bios_ticks();
  delay(1000);
  int32_t after = bios_ticks();
  EXPECT_EQ(after - start, 18);
  EXPECT_GE(pc.clock().now(), host::kSecond);
}

TEST(DosServices, SpinningOnTheTickCountSkipsAheadInVirtualTime) {
  support::TestPc pc;
  // Ten seconds of busy waiting take a few hundred calls, not millions.
  int32_t start = bios_ticks();
  long calls = 0;
  while (bios_ticks() - start < 182) ++calls;
  EXPECT_LT(calls, 182L * (host::Clock::kIdlePollsBeforeSkip + 1));
}

TEST(DosServices, FilesThroughHandles) {
  support::TestPc pc;
  int h = -1;
  EXPECT_EQ(dos_open("/nonexistent/image.bin", &h), 0);
  std::string self = "/proc/self/exe";
  ASSERT_EQ(dos_open(self.c_str(), &h), 1);
  uint32_t length = dos_filelength(h);
  EXPECT_GT(length, 4u);
  char magic[4];
  EXPECT_EQ(dos_read(h, magic, 4), 4);
  EXPECT_EQ(std::string(magic, 4),
            "\x7f"
            "ELF");
  dos_seek(h, length);
  EXPECT_EQ(dos_read(h, magic, 4), 0);
  dos_close(h);
  EXPECT_EQ(dos_read(h, magic, 4), -1);
}

int exits_with_7(int, char **) {
  dos_printf("bye");
  dos_exit(7);
}

TEST(DosServices, ExitEndsTheRunWithItsStatus) {
  support::TestPc pc;
  EXPECT_EQ(pc.run(exits_with_7, {"cdrwflash"}), 7);
  EXPECT_EQ(pc.output(), "bye\n");
}

// A host that ends the run in what it does after a call, as the Linux
// program's does for a signal that came before the first bank.
class EndingHost : public host::Host {
 public:
  explicit EndingHost(const host::Settings &settings) : host::Host(settings) {}
  void after_call() override {
    if (!ending) return;
    ending = false;
    throw host::ProgramExit{1};
  }
  bool ending = false;
};

EndingHost *g_ending = nullptr;

int ends_during_a_read(int, char **) {
  int h = -1;
  if (!dos_open("/proc/self/exe", &h)) return 3;
  char magic[4];
  g_ending->ending = true;
  dos_read(h, magic, sizeof magic);
  return 0;
}

TEST(DosServices, AnEndThatComesInAFileCallEndsTheRunWithItsStatus) {
  std::ostringstream screen;
  host::Settings settings;
  settings.output = &screen;
  EndingHost host(settings);
  g_ending = &host;
  std::ostringstream errors;
  char name[] = "cdrwflash-sg";
  char *argv[] = {name, nullptr};
  EXPECT_EQ(host.run(ends_during_a_read, 1, argv, errors), 1);
  g_ending = nullptr;
}

}  // namespace
