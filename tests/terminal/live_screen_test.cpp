// The live screen as a user's terminal shows it, played by tmux: a
// recording replayed by asciinema, a terminal of 60 by 20, a resize during
// a run. Each ends showing the run's final screen, as the same run on a
// simulated PC of the test's own left it, wrapped at the terminal's width.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "faults/fault_run.h"
#include "platform/host/console.h"
#include "support/subprocess.h"
#include "terminal/tmux_pane.h"

namespace {

using faults::RunResult;
using faults::Workspace;
using terminal_test::shell_word;
using terminal_test::TmuxPane;

const std::string kProgram = std::string(CDRW_BUILD_DIR) + "/cdrwflash";

// Rows wrapped at `width` as a terminal wraps them, trailing blanks dropped
// as tmux drops them.
std::vector<std::string> wrapped(const std::vector<std::string> &rows, size_t width) {
  std::vector<std::string> lines;
  for (const std::string &row : rows) {
    size_t at = 0;
    do {
      std::string part = row.substr(at, width);
      while (!part.empty() && part.back() == ' ') part.pop_back();
      lines.push_back(part);
      at += width;
    } while (at < row.size());
  }
  return lines;
}

// The final screen's rows up to the last one in use, wrapped at `width`.
std::vector<std::string> wrapped_screen(support::TestPc &pc, size_t width) {
  int last = 0;
  for (int r = 1; r <= host::Screen::kRows; ++r)
    if (!pc.row(r).empty()) last = r;
  std::vector<std::string> rows;
  for (int r = 1; r <= last; ++r) rows.push_back(pc.row(r));
  return wrapped(rows, width);
}

std::string shown(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &l : lines) text += "|" + l + "\n";
  return text;
}

void expect_ends_with(const std::vector<std::string> &pane, const std::vector<std::string> &want) {
  ASSERT_GE(pane.size(), want.size()) << shown(pane);
  std::vector<std::string> tail(pane.end() - static_cast<long>(want.size()), pane.end());
  EXPECT_EQ(tail, want) << "the pane:\n" << shown(pane) << "the final screen:\n" << shown(want);
}

// The time stamps of a recording's events.
std::vector<double> stamps(const std::string &cast) {
  std::vector<double> out;
  std::istringstream in(cast);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    EXPECT_EQ(line.rfind('[', 0), 0u) << line;
    EXPECT_NE(line.find(", \"o\", \""), std::string::npos) << line;
    out.push_back(std::stod(line.substr(1)));
  }
  return out;
}

TEST(Recording, AsciinemaReplaysItToTheFinalScreen) {
  Workspace ws;
  std::ostringstream cast;
  support::TestPc pc("", "", &cast);
  RunResult run = faults::run_program(pc, {});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string text = cast.str();
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"env\": {\"TERM\": \"xterm-256color\"}}");
  // Virtual seconds, in order, the last at the end of the run.
  std::vector<double> times = stamps(text);
  ASSERT_GT(times.size(), 100u);
  for (size_t i = 1; i < times.size(); ++i) ASSERT_LE(times[i - 1], times[i]) << i;
  EXPECT_NEAR(times.back(), run.end_seconds, 0.001);
  std::ofstream("run.cast") << text;

  TmuxPane pane(80, 25, "cd " + shell_word(ws.path()) + " && asciinema cat run.cast");
  ASSERT_TRUE(pane.wait_done(60));
  expect_ends_with(pane.lines(), wrapped_screen(pc, 80));
}

// At real time the stamps are real seconds: they go on while the virtual
// clock stands (as it does while the user types).
TEST(Recording, AtRealTimeTheStampsAreRealSeconds) {
  std::ostringstream out, cast;
  std::istringstream in;
  host::Settings settings;
  settings.pace.speed = 1;
  settings.output = &out;
  settings.input = &in;
  settings.cast = &cast;
  host::Clock clock(settings.pace);
  host::Console console(clock, settings);
  console.write_plain("a", 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  console.write_plain("b", 1);
  console.finish();
  std::vector<double> times = stamps(cast.str());
  ASSERT_GE(times.size(), 2u);
  EXPECT_GE(times.back() - times.front(), 0.19);
  EXPECT_EQ(clock.now(), 0);
}

TEST(Recording, AFileThatCannotBeWrittenIsRefused) {
  std::ostringstream out;
  std::istringstream in;
  host::Settings settings;
  settings.output = &out;
  settings.input = &in;
  settings.cast_file = "/nonexistent-folder/run.cast";
  host::Clock clock;
  try {
    host::Console console(clock, settings);
    ADD_FAILURE() << "taken";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "/nonexistent-folder/run.cast: cannot write the recording");
  }
}

// The machine of the two-drive question: "Total 3 drives detected but only
// the following drives can be upgraded." and the question with its answers
// are longer than 60 columns.
const char kThreeDrives[] =
    "[[drive]]\nposition = 0\nvendor = \"OTHER\"\nproduct = \"DVD-ROM 16X\"\n"
    "[[drive]]\nposition = 1\nproduct = \"CD-R/RW 52X\"\n"
    "[[drive]]\nposition = 2\nproduct = \"CD-R/RW 48X\"\nrevision = \"1.02\"\n"
    "laser = [ { seconds = 3.5, result = \"ok\" } ]\n";
const char kAnswers[] = "0\n7\n2\nq\n";

TEST(SmallTerminal, SixtyByTwentyWrapsEveryRowAndLosesNothing) {
  Workspace ws;
  std::string image = ws.any_drive_image();
  std::ofstream("machine.toml") << kThreeDrives;
  support::TestPc pc(kThreeDrives, kAnswers);
  RunResult run = faults::run_program(pc, {image});
  ASSERT_EQ(run.status, 0) << run.output;

  TmuxPane pane(60, 20,
                "cd " + shell_word(ws.path()) + " && printf " + shell_word(kAnswers) +
                    " | CDRWFLASH_MACHINE=machine.toml CDRWFLASH_SPEED=max " + shell_word(kProgram) + " " +
                    shell_word(image));
  ASSERT_TRUE(pane.wait_done(60));
  std::vector<std::string> lines = pane.lines();
  expect_ends_with(lines, wrapped_screen(pc, 60));
  // Every row the run wrote is in the history, in order (blanks aside, which
  // tmux drops at a line's end): the transcript's rows, but for a row
  // rewritten in place, of which the terminal keeps the last writing.
  auto letters = [](const std::string &text) {
    std::string out;
    for (char c : text)
      if (c != ' ') out += c;
    return out;
  };
  std::string history;
  for (const std::string &l : lines) history += letters(l);
  size_t at = 0;
  for (const std::string &row : run.lines) {
    if (row.rfind("status = 01", 0) == 0) continue;  // the laser status, rewritten
    size_t found = history.find(letters(row), at);
    ASSERT_NE(found, std::string::npos) << row << "\n" << shown(lines);
    at = found + letters(row).size();
  }
}

// Answers typed on a terminal of 40 columns, which wraps the question and
// echoes them itself; the same run's recording, replayed at 80 by 25 and
// wrapped at 40, is what the terminal ends with.
TEST(SmallTerminal, TypedAnswersOnANarrowTerminalAndTheirRecording) {
  Workspace ws;
  std::string image = ws.any_drive_image();
  std::ofstream("machine.toml") << kThreeDrives;
  const std::string question = "Which drive do you";
  TmuxPane pane(40, 20,
                "cd " + shell_word(ws.path()) + " && CDRWFLASH_MACHINE=machine.toml CDRWFLASH_SPEED=max " +
                    "CDRWFLASH_CAST=run.cast " + shell_word(kProgram) + " " + shell_word(image));
  ASSERT_TRUE(pane.wait_for(question, 30));
  pane.type_line("7");
  ASSERT_TRUE(pane.wait_for(question, 30, 2));
  pane.type_line("2");
  ASSERT_TRUE(pane.wait_for(question, 30, 3));
  pane.type_line("q");
  ASSERT_TRUE(pane.wait_done(60));
  std::vector<std::string> narrow = pane.lines();

  TmuxPane replay(80, 25, "cd " + shell_word(ws.path()) + " && asciinema cat run.cast");
  ASSERT_TRUE(replay.wait_done(60));
  std::vector<std::string> rows = replay.lines();
  if (rows.size() > 25) rows.erase(rows.begin(), rows.end() - 25);
  EXPECT_NE(rows.back().find("(q: quit) ?q"), std::string::npos) << shown(rows);
  expect_ends_with(narrow, wrapped(rows, 40));
}

// A quick upgrade at ten times real time, the terminal shrunk from 80 by 25
// to 60 by 20 in the middle of it.
TEST(SmallTerminal, AResizeDuringARunRedrawsTheScreenAtTheNewSize) {
  const char machine[] =
      "[[drive]]\nposition = 0\ntype = \"ata\"\n[[drive]]\nposition = 1\nflash_ms = 2000\ntray_ms = 300\n"
      "laser = [ { seconds = 3, result = \"ok\" } ]\n";
  Workspace ws;
  std::ofstream("machine.toml") << machine;
  support::TestPc pc(machine);
  RunResult run = faults::run_program(pc, {});
  ASSERT_EQ(run.status, 0) << run.output;

  TmuxPane pane(80, 25,
                "cd " + shell_word(ws.path()) + " && CDRWFLASH_MACHINE=machine.toml CDRWFLASH_SPEED=10 " +
                    shell_word(kProgram) + " </dev/null");
  ASSERT_TRUE(pane.wait_for("Service firmware upgrade", 30));
  pane.resize(60, 20);
  ASSERT_TRUE(pane.wait_done(60));
  expect_ends_with(pane.lines(), wrapped_screen(pc, 60));
}

}  // namespace

// CDRWFLASH_TRANSCRIPT beside the live screen (as the boot image's Linux
// entry mirrors its screen to COM1): the file gets the transcript that a
// run with its output piped writes.
TEST(TranscriptMirror, BesideTheTerminalTheFileHoldsWhatAPipedRunWrites) {
  Workspace ws;
  std::ofstream("machine.toml") << "[[drive]]\nposition = 1\nvendor = \"QEMU\"\nproduct = \"QEMU DVD-ROM\"\n"
                                   "[[drive]]\nposition = 2\n";
  ws.any_drive_image();
  TmuxPane pane(80, 25,
                "cd " + shell_word(ws.path()) + " && CDRWFLASH_MACHINE=machine.toml CDRWFLASH_SPEED=max " +
                    "CDRWFLASH_TRANSCRIPT=mirror.txt " + shell_word(kProgram) + " 0 any.bin");
  ASSERT_TRUE(pane.wait_done(60));
  ASSERT_EQ(support::run({kProgram, "0", "any.bin"}, ws.path(),
                         {{"CDRWFLASH_MACHINE", "machine.toml"}, {"CDRWFLASH_SPEED", "max"}}, ws.path() + "/piped.txt"),
            1);
  std::string piped = support::read_file(ws.path() + "/piped.txt");
  EXPECT_NE(piped.find("No CDRW detected on this port."), std::string::npos) << piped;
  EXPECT_EQ(support::read_file(ws.path() + "/mirror.txt"), piped);
}
