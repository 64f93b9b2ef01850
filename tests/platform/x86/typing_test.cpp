// Typed input on the bare PC: scan codes, DOS's line editing, words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x86/typing.h"

namespace {

std::string typed(const std::vector<uint8_t> &codes) {
  x86::KeyState state;
  std::string text;
  for (uint8_t code : codes) {
    int ch = x86::key_from_scancode(state, code);
    if (ch >= 0) text += static_cast<char>(ch);
  }
  return text;
}

TEST(PcTyping, ScanCodesTypeTheUsLayout) {
  struct Case {
    std::vector<uint8_t> codes;
    std::string text;
  } cases[] = {
      {{0x02, 0x82, 0x0B, 0x8B, 0x1C, 0x9C}, "10\n"},              // 1, 0, Enter
      {{0x10, 0x90, 0x16, 0x96, 0x17, 0x97, 0x14, 0x94}, "quit"},  // make and break
      {{0x2A, 0x10, 0x90, 0xAA, 0x10}, "Qq"},                      // shift held, then let go
      {{0x36, 0x02, 0x0C, 0xB6, 0x0C}, "!_-"},                     // right shift
      {{0x3A, 0xBA, 0x10, 0x2A, 0x10, 0xAA, 0x3A, 0x10}, "Qqq"},   // Caps Lock, shift inverts it
      {{0x1D, 0x2C, 0xAC, 0x9D, 0x2C}, "\x1az"},                   // Ctrl+Z, then z
      {{0x4F, 0x50, 0x51, 0x52, 0x53, 0x4A}, "1230.-"},            // keypad
      {{0xE0, 0x1C, 0xE0, 0x9C, 0xE0, 0x35}, "\n/"},               // keypad Enter and /
      {{0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x4B}, ""},                  // arrows type nothing
      {{0xE0, 0x2A, 0x02, 0xE0, 0xAA}, "1"},                       // the fake shift is no shift
      {{0x0E, 0x0F, 0x39}, "\b\t "},
      {{0x3B, 0x58, 0x7F, 0x00}, ""},  // F1, F12, nonsense
  };
  for (const Case &c : cases) EXPECT_EQ(typed(c.codes), c.text);
}

std::string echoed;
void echo(char ch) { echoed += ch; }

TEST(PcTyping, LineEditingAsDosDoes) {
  struct Case {
    std::string keys;
    std::string line;
    std::string echo;
  } cases[] = {
      {"1\n", "1\n", "1\n"},
      {"12\b3\n", "13\n", "12\b \b3\n"},
      {"\b\ba\n", "a\n", "a\n"},             // nothing to take back
      {"q\x03\x1b\x7fx\r", "qx\n", "qx\n"},  // control keys ignored, CR ends too
      {"a\x1a", "a\x1a", "a^Z\n"},
      {"a\nb", "a\n", "a\n"},  // the line is done at Enter
  };
  for (const Case &c : cases) {
    echoed.clear();
    x86::LineEditor editor;
    for (char key : c.keys) x86::line_editor_key(editor, static_cast<uint8_t>(key), echo);
    EXPECT_EQ(std::string(editor.line, editor.length), c.line) << c.keys;
    EXPECT_EQ(echoed, c.echo) << c.keys;
  }
  // A long line keeps room for its end.
  echoed.clear();
  x86::LineEditor editor;
  for (int i = 0; i < 300; ++i) x86::line_editor_key(editor, 'x', echo);
  x86::line_editor_key(editor, '\n', echo);
  EXPECT_EQ(editor.length, x86::LineEditor::kSize);
  EXPECT_EQ(editor.line[editor.length - 1], '\n');
}

struct Stream {
  std::string text;
  size_t pos = 0;
};
int next(void *context) {
  auto *s = static_cast<Stream *>(context);
  return s->pos < s->text.size() ? static_cast<uint8_t>(s->text[s->pos++]) : -1;
}

TEST(PcTyping, WordsFromAStream) {
  Stream s{"  1 quit\n\tverylongword x"};
  char word[5];
  std::vector<std::string> words;
  while (common::read_word([&] { return next(&s); }, word, sizeof word)) words.push_back(word);
  EXPECT_EQ(words, (std::vector<std::string>{"1", "quit", "very", "x"}));
  Stream blank{" \r\n\t "};
  EXPECT_EQ(common::read_word([&] { return next(&blank); }, word, sizeof word), 0);
  Stream one{"ab"};
  EXPECT_EQ(common::read_word([&] { return next(&one); }, word, 1), 1);
  EXPECT_EQ(std::string(word), "");
  EXPECT_EQ(common::read_word([&] { return next(&one); }, word, 0), 0);
}

}  // namespace
