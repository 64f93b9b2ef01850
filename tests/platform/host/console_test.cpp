/*
 * Checks the console's word input, its echo, the text colour and the closing of the transcript.
 * Each test types a string into a Keyboard, whose console reads it and writes to a string stream,
 * then looks at the words returned, the simulated screen or that stream. The flag for a terminal
 * on standard input decides whether typed text is echoed to the screen.
 */
#include "platform/host/console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A console in transcript mode reading typed answers from a string.
struct Keyboard {
  // The settings hold pointers to both streams and the console is built from the settings, so the
  // members must stay declared in this order: streams, settings, console.
  explicit Keyboard(const std::string &typed, bool terminal = false)
      : in(typed), settings(make_settings(out, in, terminal)) {}
  static host::Settings make_settings(std::ostream &out, std::istream &in, bool terminal) {
    host::Settings s;
    s.output = &out;
    s.input = &in;
    s.stdin_is_terminal = terminal;
    return s;
  }
  // Reads count words through a buffer of the given size and records "<end>" for each read that
  // returns 0. Reading on after the end is allowed, which lets a case check that the end persists.
  std::vector<std::string> words(int size, int count) {
    std::vector<std::string> got;
    // The spare bytes hold a marker, so a terminator written one place too far is noticed. With
    // size 4, "123" and its zero fill bytes 0 to 3 and byte 4 must still be '#'.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 8, '#');
    for (int i = 0; i < count; ++i) {
      if (!console.read_word(buffer.data(), size)) {
        got.push_back("<end>");
        continue;
      }
      EXPECT_EQ(buffer[static_cast<std::size_t>(size)], '#') << "wrote past the buffer";
      got.emplace_back(buffer.data());
    }
    return got;
  }
  host::Clock clock;
  std::ostringstream out;
  std::istringstream in;
  host::Settings settings;
  host::Console console{clock, settings};
};

TEST(ConsoleReadWord, SkipsWhiteSpaceAndStaysInsideTheBuffer) {
  struct Case {
    const char *typed;
    int size;
    std::vector<std::string> words;
  } cases[] = {
      {"1\n", 16, {"1", "<end>"}},
      {"  \n\t 12   q\n", 16, {"12", "q", "<end>"}},
      {"quit", 16, {"quit", "<end>"}},
      {"", 16, {"<end>", "<end>"}},
      {" \n \n", 16, {"<end>"}},
      // The rest of a word too long for the buffer is dropped with it.
      {"123456789 7\n", 4, {"123", "7", "<end>"}},
      {"abc", 1, {"", "<end>"}},
      // Ctrl-Z ends the input, in a word or alone, as DOS reads it.
      {"one\ntwo\x1Athree\nfour\n", 16, {"one", "two", "<end>", "<end>"}},
      {"one\n\x1A\nfour\n", 16, {"one", "<end>", "<end>"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    // The words must be the same with and without echo.
    for (bool terminal : {false, true}) {
      Keyboard k(c.typed, terminal);
      EXPECT_EQ(k.words(c.size, static_cast<int>(c.words.size())), c.words) << terminal;
    }
  }
}

// A refused call returns 0 like the end of input but consumes nothing: "word" is still there for
// the next read.
TEST(ConsoleReadWord, RefusesANullOrEmptyBuffer) {
  Keyboard k("word\n");
  char one[1];
  EXPECT_EQ(k.console.read_word(nullptr, 10), 0);
  EXPECT_EQ(k.console.read_word(one, 0), 0);
  EXPECT_EQ(k.words(10, 1), std::vector<std::string>{"word"});
}

TEST(ConsoleReadWord, RedirectedInputIsNotEchoed) {
  Keyboard k("2\n");
  const char question[] = "Which drive do you want to upgrade (q: quit) ?";
  // The length leaves out the literal's terminating zero.
  k.console.write_plain(question, sizeof question - 1);
  k.words(8, 1);
  const char next[] = "Error drive number select\n";
  k.console.write_plain(next, sizeof next - 1);
  // The newline read after the 2 must not move the cursor, so the next message continues on the
  // question's row.
  EXPECT_EQ(k.console.screen().row_text(1), std::string(question) + "Error drive number select");
}

TEST(ConsoleReadWord, ATerminalsTypedLineIsEchoedWithItsLineEnd) {
  Keyboard k(" 1 \n", true);
  const char question[] = "Which drive ?";
  k.console.write_plain(question, sizeof question - 1);
  k.words(8, 1);
  // The leading blank is echoed along with the digit, and the line end takes the cursor to column
  // 1 of row 2.
  EXPECT_EQ(k.console.screen().row_text(1), "Which drive ? 1");
  EXPECT_EQ(k.console.wherex(), 1);
  EXPECT_EQ(k.console.wherey(), 2);
  k.console.finish();
  EXPECT_EQ(k.out.str(), "Which drive ? 1\n");
}

TEST(Console, TextColourKeepsTheBackgroundAndTakesBlink) {
  Keyboard k("");
  k.console.set_text_color(4);
  EXPECT_EQ(k.console.text_attr(), 4);
  k.console.set_text_color(138);
  EXPECT_EQ(k.console.text_attr(), 138);
  k.console.set_text_color(0x7F);  // bits beyond colour and blink are not taken
  // The mask keeps the four colour bits and the blink bit, so 0x7F becomes 0x0F, which also clears
  // the blink that 138 (0x8A) had set.
  EXPECT_EQ(k.console.text_attr(), 0x8F & 0x7F);
  k.console.write_coloured("x", 1);
  EXPECT_EQ(k.console.screen().at(1, 1).attr, 0x0F);
}

TEST(Console, FinishWritesTheLastRowsOnce) {
  Keyboard k("");
  k.console.write_plain("Open file: x error", 18);
  k.console.finish();
  k.console.finish();
  // The text has no line end of its own; the first finish adds one and the second adds nothing.
  EXPECT_EQ(k.out.str(), "Open file: x error\n");
}

}  // namespace
