// The simulated PC's start-up: settings from the environment, the machine
// from its file (or the built-in default PC), then the program itself.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/machine_file.h"
#include "platform/entry.h"
#include "platform/host/settings.h"
#include "platform/sim/machine.h"

namespace {

constexpr int kRefused = 2;

int refuse(const std::string &what) {
  std::cerr << "cdrwflash: " << what << '\n';
  return kRefused;
}

// Interrupted on a terminal (Ctrl-C): the terminal gets its colours back
// and a fresh line before the default action ends the program.
void restore_terminal(int signal_number) {
  static const char reset[] = "\x1b[0m\r\n";
  ssize_t ignored = write(STDOUT_FILENO, reset, sizeof reset - 1);
  (void)ignored;
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

int main(int argc, char *argv[]) {
  std::string error;
  std::optional<host::Settings> settings = host::settings_from_environment(error);
  if (!settings) return refuse(error);

  if (settings->stdout_is_terminal) {
    ::signal(SIGINT, restore_terminal);
    ::signal(SIGTERM, restore_terminal);
  }

  std::optional<sim::MachineConfig> config;
  if (!settings->machine_file.empty()) {
    config = sim::load_machine_file(settings->machine_file, error);
    if (!config) return refuse(error);
  } else {
    config = sim::default_machine();
  }

  host::ProgramArguments args(argc, argv);
  try {
    sim::Machine machine(*config, *settings);
    return machine.run(cdrwflash_main, args.count(), args.values(), std::cerr);
  } catch (const std::exception &e) {
    // The machine could not be built (a trace file that cannot be written).
    return refuse(e.what());
  }
}
