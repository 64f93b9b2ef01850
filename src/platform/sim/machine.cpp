#include "platform/sim/machine.h"

#include <stdexcept>

#include "platform/drives/machine_file.h"
#include "platform/host/files.h"
#include "platform/sim/hardware.h"

namespace sim {

namespace {
// As for a bad machine file: the simulated PC itself failed the run.
constexpr int kStateNotSaved = 2;
}  // namespace

Machine::Machine(const MachineConfig &config, const host::Settings &settings)
    : host::Host(settings), hw_(std::make_unique<Hardware>(clock(), config, this->settings())) {
  set_has_hardware(true);
  if (!config.unreadable_file.empty()) files().make_unreadable(config.unreadable_file, config.unreadable_from);
}

// From here on the hardware is going: no platform call may reach it.
Machine::~Machine() { set_has_hardware(false); }

// The machine is the one host there is, when that host has hardware.
Machine &Machine::current() {
  if (!exists()) throw std::logic_error("no simulated PC");
  return static_cast<Machine &>(host::Host::current());
}

bool Machine::exists() { return host::Host::exists() && host::Host::current().has_hardware(); }

void Machine::after_call() { hw_->deliver_interrupts(); }

void Machine::note_delay(uint16_t milliseconds) {
  if (hw_->trace().on()) hw_->trace().line("delay %u ms", milliseconds);
}

uint8_t HardwarePorts::in8(uint16_t port) const { return hw->read8(port); }
void HardwarePorts::out8(uint16_t port, uint8_t value) const { hw->write8(port, value); }

bool Machine::begin_file_call() {
  file_call_masks_.emplace(HardwarePorts{hw_.get()}, hw_->masks_at_start());
  // A request waiting on a line the call unmasked is taken now, as the CPU
  // would; the program's gate is closed, so it goes to the previous owner.
  hw_->deliver_interrupts();
  return hw_->dos_disk_ready();
}

void Machine::end_file_call() { file_call_masks_.reset(); }

int Machine::at_end(std::ostream &errors, int status) {
  hw_->check_left_as_found(errors);
  return hw_->report_unsaved_states(errors) ? status : kStateNotSaved;
}

}  // namespace sim
