// What DOS hands the program: the PSP's command tail and the environment
// block, as bytes laid out the way DOS lays them out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/msdos/psp.h"

namespace {

uint8_t read_bytes(const void *context, uint16_t offset) {
  const auto &bytes = *static_cast<const std::vector<uint8_t> *>(context);
  return offset < bytes.size() ? bytes[offset] : 0xEE;
}

std::string tail_of(int length_byte, const std::string &text) {
  std::vector<uint8_t> psp(256, 0xEE);
  psp[0x80] = static_cast<uint8_t>(length_byte);
  for (size_t i = 0; i < text.size() && 0x81 + i < psp.size(); ++i) psp[0x81 + i] = static_cast<uint8_t>(text[i]);
  char line[128];
  msdos::command_tail(read_bytes, &psp, line);
  return line;
}

TEST(DosCommandTail, TextUpToItsLengthOrCarriageReturn) {
  struct Case {
    int length;
    std::string text;
    std::string line;
  } cases[] = {
      {0, "\r", ""},
      {3, " /?\r", " /?"},
      {4, " /?\r\r", " /?"},  // a CR ends it before its length
      {13, " 1 IMAGE.BIN\r", " 1 IMAGE.BIN"},
      {10, " 1 A\r junk", " 1 A"},
      {5, std::string(" 1\0AB\r", 6), " 1"},
      // A length byte past the tail's 127 bytes reads no further.
      {255, std::string(127, 'x'), std::string(127, 'x')},
  };
  for (const Case &c : cases) EXPECT_EQ(tail_of(c.length, c.text), c.line) << "length " << c.length;
}

std::vector<uint8_t> environment(const std::vector<std::string> &strings, int count, const std::string &path) {
  std::vector<uint8_t> env;
  for (const std::string &s : strings) {
    env.insert(env.end(), s.begin(), s.end());
    env.push_back(0);
  }
  env.push_back(0);
  env.push_back(static_cast<uint8_t>(count));
  env.push_back(static_cast<uint8_t>(count >> 8));
  env.insert(env.end(), path.begin(), path.end());
  env.push_back(0);
  return env;
}

TEST(DosEnvironment, FindsAVariableByItsExactName) {
  auto env = environment(
      {"COMSPEC=C:\\COMMAND.COM", "CDRWFLASH_TRANSCRIPTX=no", "CDRWFLASH_TRANSCRIPT=C:\\OUT.TXT", "PATH=C:\\"}, 1,
      "C:\\CDRWFLSH.EXE");
  char out[128];
  auto limit = static_cast<uint16_t>(env.size());
  ASSERT_EQ(msdos::env_value(read_bytes, &env, limit, "CDRWFLASH_TRANSCRIPT", out, sizeof out), 1);
  EXPECT_STREQ(out, "C:\\OUT.TXT");
  ASSERT_EQ(msdos::env_value(read_bytes, &env, limit, "PATH", out, sizeof out), 1);
  EXPECT_STREQ(out, "C:\\");
  EXPECT_EQ(msdos::env_value(read_bytes, &env, limit, "CDRWFLASH", out, sizeof out), 0);
  EXPECT_EQ(msdos::env_value(read_bytes, &env, limit, "cdrwflash_transcript", out, sizeof out), 0);
  // The program's path is not a variable.
  EXPECT_EQ(msdos::env_value(read_bytes, &env, limit, "C:\\CDRWFLSH.EXE", out, sizeof out), 0);
}

TEST(DosEnvironment, AValueTooLongOrCutOffIsRefusedNotCut) {
  auto env = environment({"CDRWFLASH_TRANSCRIPT=C:\\A\\LONG\\NAME.TXT"}, 1, "C:\\CDRWFLSH.EXE");
  char out[128];
  EXPECT_EQ(msdos::env_value(read_bytes, &env, static_cast<uint16_t>(env.size()), "CDRWFLASH_TRANSCRIPT", out, 8), 0);
  // A block whose end lies past its memory block: nothing beyond is read.
  EXPECT_EQ(msdos::env_value(read_bytes, &env, 30, "CDRWFLASH_TRANSCRIPT", out, sizeof out), 0);
}

TEST(DosEnvironment, TheProgramsFullPathFollowsTheStrings) {
  char out[128];
  auto env = environment({"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"}, 1, "A:\\TOOLS\\CDRWFLSH.EXE");
  ASSERT_EQ(msdos::env_program_path(read_bytes, &env, static_cast<uint16_t>(env.size()), out, sizeof out), 1);
  EXPECT_STREQ(out, "A:\\TOOLS\\CDRWFLSH.EXE");

  auto empty = environment({}, 1, "C:\\CDRWFLSH.EXE");
  ASSERT_EQ(msdos::env_program_path(read_bytes, &empty, static_cast<uint16_t>(empty.size()), out, sizeof out), 1);
  EXPECT_STREQ(out, "C:\\CDRWFLSH.EXE");

  // Before DOS 3 no count and no path follow; a path that does not fit is refused.
  auto none = environment({"PATH=C:\\"}, 0, "");
  EXPECT_EQ(msdos::env_program_path(read_bytes, &none, static_cast<uint16_t>(none.size()), out, sizeof out), 0);
  EXPECT_EQ(msdos::env_program_path(read_bytes, &env, static_cast<uint16_t>(env.size()), out, 10), 0);
  EXPECT_EQ(msdos::env_program_path(read_bytes, &env, static_cast<uint16_t>(env.size() - 1), out, sizeof out), 0);
}

}  // namespace
