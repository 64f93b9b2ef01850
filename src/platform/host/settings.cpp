#include "platform/host/settings.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace host {

namespace {

// An unset variable and an empty one both mean "not given".
const char *env(const char *name) {
  const char *value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// A positive, finite decimal number, the whole text of it.
std::optional<double> positive_number(const char *text) {
  // strtod reports overflow through errno but never resets it, so an old ERANGE would reject a
  // good number.
  errno = 0;
  char *end = nullptr;
  double value = std::strtod(text, &end);
  // Refuses text without a number, trailing characters as in "5s", "inf", "nan", and zero or less.
  if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

// Longer than any run: keeps the limit's nanoseconds well inside 64 bits.
constexpr double kLongestLimitSeconds = 1e9;

}  // namespace

void console_settings_from_environment(Settings &s) {
  s.stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
  s.stdin_is_terminal = isatty(STDIN_FILENO) == 1;
  s.no_color = env("NO_COLOR") != nullptr;
  // Any non-empty value except "0" turns this on.
  if (const char *force = env("CLICOLOR_FORCE")) s.clicolor_force = std::string(force) != "0";
  if (const char *transcript = env("CDRWFLASH_TRANSCRIPT")) s.transcript_file = transcript;
}

std::optional<Settings> settings_from_environment(std::string &error) {
  Settings s;
  console_settings_from_environment(s);

  // Without a terminal the default is 0, the same value "max" gives.
  s.pace.speed = s.stdout_is_terminal ? 1 : 0;
  if (const char *speed = env("CDRWFLASH_SPEED")) {
    if (std::string(speed) == "max") {
      s.pace.speed = 0;
    } else if (auto n = positive_number(speed)) {
      s.pace.speed = *n;
    } else {
      error = "CDRWFLASH_SPEED must be \"max\" or a positive number, not \"" + std::string(speed) + "\"";
      return std::nullopt;
    }
  }

  if (const char *limit = env("CDRWFLASH_TIME_LIMIT")) {
    auto seconds = positive_number(limit);
    if (!seconds || *seconds > kLongestLimitSeconds) {
      error = "CDRWFLASH_TIME_LIMIT must be a positive number of seconds, not \"" + std::string(limit) + "\"";
      return std::nullopt;
    }
    s.time_limit = static_cast<Nanos>(std::llround(*seconds * static_cast<double>(kSecond)));
  }

  if (const char *machine = env("CDRWFLASH_MACHINE")) s.machine_file = machine;
  if (const char *trace = env("CDRWFLASH_TRACE")) s.trace_file = trace;
  if (const char *cast = env("CDRWFLASH_CAST")) s.cast_file = cast;
  return s;
}

}  // namespace host
