// The simulated PC: one clock, the console side (screen, keyboard, files)
// and the hardware side (ports, controllers, vectors, IDE channels). The one
// machine that the platform functions reach is Machine::current().
#pragma once
#include <memory>
#include <ostream>

#include "clock.h"
#include "settings.h"

namespace sim {

struct MachineConfig;
class Console;
class Files;
class Hardware;

// Thrown by dos_exit; caught by Machine::run.
struct ProgramExit {
  int status;
};

class Machine {
 public:
  Machine(const MachineConfig &config, const Settings &settings);
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  static Machine &current();
  static bool exists();

  Clock &clock() { return clock_; }
  Console &console() { return *console_; }
  Files &files() { return *files_; }
  Hardware &hw() { return *hw_; }
  const Settings &settings() const { return settings_; }

  // Ends every platform call: a pending, unmasked interrupt is delivered now.
  void after_call();

  // Runs the program's entry and returns its exit status: 124 when the time
  // limit ends it. The screen is flushed and the machine checked for being
  // left as found (a difference goes to `errors`).
  using Entry = int (*)(int, char **);
  int run(Entry entry, int argc, char *argv[], std::ostream &errors);

 private:
  Settings settings_;
  Clock clock_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Hardware> hw_;
  std::unique_ptr<Console> console_;
};

}  // namespace sim
