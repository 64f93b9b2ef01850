// What the environment sets for a run of the simulated PC.
#pragma once
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/clock.h"

namespace host {

class Renderer;
class Screen;

struct Settings {
  Pace pace;                        // CDRWFLASH_SPEED
  std::string machine_file;         // CDRWFLASH_MACHINE, empty: the default PC
  std::string trace_file;           // CDRWFLASH_TRACE, empty: no trace
  std::string cast_file;            // CDRWFLASH_CAST, empty: no recording
  std::string transcript_file;      // CDRWFLASH_TRANSCRIPT, empty: no second transcript
  std::optional<Nanos> time_limit;  // CDRWFLASH_TIME_LIMIT
  bool stdout_is_terminal = false;
  bool stdin_is_terminal = false;
  bool no_color = false;        // NO_COLOR set
  bool clicolor_force = false;  // CLICOLOR_FORCE=1
  // Where the screen, the typed answers and the bus trace go; null: standard
  // output, standard input and trace_file. Tests point them at strings.
  std::ostream *output = nullptr;
  std::istream *input = nullptr;
  std::ostream *trace = nullptr;
  std::ostream *cast = nullptr;  // null: cast_file
  // The user's side of the screen in place of the terminal's or the
  // transcript's (a Windows console without VT sequences); null: chosen by
  // stdout_is_terminal.
  std::function<std::unique_ptr<Renderer>(const Screen &)> user_renderer;
};

// Reads the settings from the environment and the standard streams. Returns
// nullopt and sets `error` for a value it cannot take.
std::optional<Settings> settings_from_environment(std::string &error);
// Only what the console takes from the environment and the standard streams:
// terminals, NO_COLOR, CLICOLOR_FORCE, CDRWFLASH_TRANSCRIPT.
void console_settings_from_environment(Settings &s);

}  // namespace host
