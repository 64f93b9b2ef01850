#include "machine.h"

#include <cstdio>
#include <stdexcept>

#include "console.h"
#include "files.h"
#include "hardware.h"
#include "machine_file.h"

namespace sim {

namespace {
Machine *g_current = nullptr;
}

Machine::Machine(const MachineConfig &config, const Settings &settings)
    : settings_(settings),
      clock_(settings.pace, settings.time_limit),
      files_(std::make_unique<Files>()),
      hw_(std::make_unique<Hardware>(clock_, config, settings)),
      console_(std::make_unique<Console>(clock_, settings)) {
  if (g_current) throw std::logic_error("a simulated PC exists already");
  g_current = this;
}

Machine::~Machine() { g_current = nullptr; }

Machine &Machine::current() {
  if (!g_current) throw std::logic_error("no simulated PC");
  return *g_current;
}

bool Machine::exists() { return g_current != nullptr; }

void Machine::after_call() { hw_->deliver_interrupts(); }

int Machine::run(Entry entry, int argc, char *argv[], std::ostream &errors) {
  int status = 0;
  try {
    status = entry(argc, argv);
  } catch (const ProgramExit &exit) {
    status = exit.status;
  } catch (const TimeLimitReached &limit) {
    errors << "cdrwflash: time limit of " << static_cast<double>(limit.limit) / kSecond
           << " s reached\n";
    status = 124;
  }
  console_->finish();
  hw_->check_left_as_found(errors);
  return status;
}

}  // namespace sim
