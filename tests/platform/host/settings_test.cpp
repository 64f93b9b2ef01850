/*
 * Checks how environment variables become the program's host settings. The fixture unsets the
 * variables, a test sets those it needs, and read() then parses the environment into settings, or
 * returns nothing and leaves a message in error. The tests cover defaults, accepted values,
 * refused numbers, empty strings and the wording of a refusal.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host/settings.h"

namespace {

// A variable used by a new test belongs in this list, or a value inherited from the shell could
// change the result.
const char *const kNames[] = {"CDRWFLASH_SPEED",      "CDRWFLASH_MACHINE", "CDRWFLASH_TRACE", "CDRWFLASH_CAST",
                              "CDRWFLASH_TIME_LIMIT", "NO_COLOR",          "CLICOLOR_FORCE"};

// Each test runs in a process of its own; the variables start unset.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : kNames) unsetenv(name);
  }
  std::optional<host::Settings> read(std::string &error) { return host::settings_from_environment(error); }
};

TEST_F(Settings, NothingSetGivesTheDefaults) {
  std::string error;
  auto s = read(error);
  ASSERT_TRUE(s) << error;
  // Compared with isatty() and not with a constant, as the tests may run on a terminal or with
  // their streams redirected.
  EXPECT_EQ(s->stdout_is_terminal, isatty(STDOUT_FILENO) == 1);
  EXPECT_EQ(s->stdin_is_terminal, isatty(STDIN_FILENO) == 1);
  // Real time on a terminal, as fast as possible otherwise.
  EXPECT_EQ(s->pace.speed, s->stdout_is_terminal ? 1.0 : 0.0);
  EXPECT_EQ(s->machine_file, "");
  EXPECT_EQ(s->trace_file, "");
  EXPECT_EQ(s->cast_file, "");
  EXPECT_FALSE(s->time_limit);
  EXPECT_FALSE(s->no_color);
  EXPECT_FALSE(s->clicolor_force);
}

// Two of the names hold a space, which shows that a value is taken whole.
TEST_F(Settings, ValuesAreTaken) {
  setenv("CDRWFLASH_MACHINE", "two drives.toml", 1);
  setenv("CDRWFLASH_TRACE", "/tmp/bus trace", 1);
  setenv("CDRWFLASH_CAST", "run.cast", 1);
  setenv("NO_COLOR", "1", 1);
  setenv("CLICOLOR_FORCE", "1", 1);
  std::string error;
  auto s = read(error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->machine_file, "two drives.toml");
  EXPECT_EQ(s->trace_file, "/tmp/bus trace");
  EXPECT_EQ(s->cast_file, "run.cast");
  EXPECT_TRUE(s->no_color);
  EXPECT_TRUE(s->clicolor_force);
}

TEST_F(Settings, SpeedAndTimeLimit) {
  struct Case {
    // A refused row with a limit has the valid speed "max", so the limit must be at fault. "max"
    // gives pace 0, yet a literal "0" is refused; "1e300" is a well-formed number but refused for
    // its size.
    const char *speed, *limit;
    double pace;           // -1: refused
    host::Nanos limit_ns;  // -1: none
  } cases[] = {
      {"max", nullptr, 0, -1},
      {"1", nullptr, 1, -1},
      {"4", nullptr, 4, -1},
      {"0.5", nullptr, 0.5, -1},
      {"2.5e1", nullptr, 25, -1},
      {"max", "10", 0, 10 * host::kSecond},
      {"max", "0.25", 0, host::kSecond / 4},
      {"0", nullptr, -1, -1},
      {"-2", nullptr, -1, -1},
      {"fast", nullptr, -1, -1},
      {"4x", nullptr, -1, -1},
      {"MAX", nullptr, -1, -1},
      {"inf", nullptr, -1, -1},
      {"nan", nullptr, -1, -1},
      {"max", "0", -1, -1},
      {"max", "-5", -1, -1},
      {"max", "ten", -1, -1},
      {"max", "1e300", -1, -1},
      {"max", "5 s", -1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.speed) + " / " + (c.limit ? c.limit : "-"));
    setenv("CDRWFLASH_SPEED", c.speed, 1);
    // All rows share one process, so the limit of the row before has to be removed when this one
    // has none.
    if (c.limit)
      setenv("CDRWFLASH_TIME_LIMIT", c.limit, 1);
    else
      unsetenv("CDRWFLASH_TIME_LIMIT");
    std::string error;
    auto s = read(error);
    if (c.pace < 0) {
      EXPECT_FALSE(s);
      // The message must name the variable that was refused, not merely report a failure.
      const char *name = c.limit ? "CDRWFLASH_TIME_LIMIT" : "CDRWFLASH_SPEED";
      EXPECT_NE(error.find(name), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->pace.speed, c.pace);
    if (c.limit_ns < 0)
      EXPECT_FALSE(s->time_limit);
    else
      EXPECT_EQ(s->time_limit, c.limit_ns);
  }
}

// Even NO_COLOR and CLICOLOR_FORCE, which act as switches, have no effect when set to an empty
// string.
TEST_F(Settings, EmptyValuesCountAsUnset) {
  for (const char *name : kNames) setenv(name, "", 1);
  std::string error;
  auto s = read(error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->pace.speed, s->stdout_is_terminal ? 1.0 : 0.0);
  EXPECT_FALSE(s->time_limit);
  EXPECT_FALSE(s->no_color);
  EXPECT_FALSE(s->clicolor_force);
}

// Unlike the empty string, "0" is a real value, and it means no.
TEST_F(Settings, ClicolorForceZeroDoesNotForce) {
  setenv("CLICOLOR_FORCE", "0", 1);
  std::string error;
  auto s = read(error);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->clicolor_force);
}

TEST_F(Settings, TheMessageQuotesTheValue) {
  setenv("CDRWFLASH_SPEED", "warp", 1);
  std::string error;
  EXPECT_FALSE(read(error));
  EXPECT_EQ(error, "CDRWFLASH_SPEED must be \"max\" or a positive number, not \"warp\"");
}

}  // namespace
