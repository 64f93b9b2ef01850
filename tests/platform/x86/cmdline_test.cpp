// The boot loader's command line as argv, and files found among modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x86/cmdline.h"

namespace {

// The splitter gets a writable, NUL-terminated copy, and the words are copied into strings before
// that buffer goes. There are 16 slots, so max_words must not be larger.
std::vector<std::string> split(std::string line, int max_words = 8) {
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  char *words[16];
  int n = x86::split_command_line(buffer.data(), words, max_words);
  return {words, words + n};
}

using Words = std::vector<std::string>;

TEST(PcCommandLine, SplitsLikeADosProgramSees) {
  // Blanks at either end make no empty word, while an empty pair of quotes is a word of its own: a
  // line of spaces gives no words, k followed by "" gives two.
  struct Case {
    const char *line;
    Words words;
  } cases[] = {
      {"/boot/cdrwflash.elf", {"/boot/cdrwflash.elf"}},
      {"/boot/cdrwflash.elf 1 image.bin", {"/boot/cdrwflash.elf", "1", "image.bin"}},
      {"  k   /?  ", {"k", "/?"}},
      {"k\t1\timage.bin\n", {"k", "1", "image.bin"}},
      {"k C:\\FW\\NEW.BIN", {"k", "C:\\FW\\NEW.BIN"}},
      {"k \"my image.bin\" x", {"k", "my image.bin", "x"}},
      {"k a\\\"b", {"k", "a\"b"}},
      {"k \"\"", {"k", ""}},
      {"k \"unterminated quote", {"k", "unterminated quote"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(split(c.line), c.words) << c.line;
}

// The limit counts the program's own name: of six words with a limit of 4, k and three arguments
// stay.
TEST(PcCommandLine, WordsPastTheLimitAreDropped) { EXPECT_EQ(split("k a b c d e", 4), (Words{"k", "a", "b", "c"})); }

TEST(PcModules, FoundByTheirFirstWord) {
  // Entries 2 and 3 share the last part image.bin, so a bare image.bin gives 2, the first of them.
  const char *modules[] = {"/boot/cdrwflash.elf", "/boot/service.bin", "/tmp/a/image.bin some words",
                           "/tmp/b/image.bin", "C:\\FW\\OTHER.BIN"};
  struct Case {
    const char *name;
    int index;
  } cases[] = {
      {"/boot/cdrwflash.elf", 0},
      {"service.bin", 1},
      {"SERVICE.BIN", 1},
      {"/boot/service.bin", 1},
      {"D:\\SERVICE.BIN", 1},
      {"/tmp/b/image.bin", 3},  // the exact name wins over an earlier same last part
      {"image.bin", 2},
      {"other.bin", 4},
      {"some", -1},  // later words of a module string do not name it
      {"service", -1},
      {"", -1},
      {"/boot/", -1},
  };
  for (const Case &c : cases) EXPECT_EQ(x86::find_module(modules, 5, c.name), c.index) << c.name;
  // With a count of 0 there is no match, though service.bin stands at index 1 of the array.
  EXPECT_EQ(x86::find_module(modules, 0, "service.bin"), -1);
}

}  // namespace
