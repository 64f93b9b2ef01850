#include "machine.h"

#include <stdexcept>

#include "hardware.h"
#include "platform/drives/machine_file.h"

namespace sim {

namespace {
// As for a bad machine file: the simulated PC itself failed the run.
constexpr int kStateNotSaved = 2;
}  // namespace

Machine::Machine(const MachineConfig &config, const Settings &settings)
    : Host(settings), hw_(std::make_unique<Hardware>(clock(), config, this->settings())) {
  set_has_hardware(true);
}

// From here on the hardware is going: no platform call may reach it.
Machine::~Machine() { set_has_hardware(false); }

// The machine is the one host there is, when that host has hardware.
Machine &Machine::current() {
  if (!exists()) throw std::logic_error("no simulated PC");
  return static_cast<Machine &>(Host::current());
}

bool Machine::exists() { return Host::exists() && Host::current().has_hardware(); }

void Machine::after_call() { hw_->deliver_interrupts(); }

void Machine::note_delay(uint16_t milliseconds) {
  if (hw_->trace().on()) hw_->trace().line("delay %u ms", milliseconds);
}

int Machine::at_end(std::ostream &errors, int status) {
  hw_->check_left_as_found(errors);
  return hw_->report_unsaved_states(errors) ? status : kStateNotSaved;
}

}  // namespace sim
