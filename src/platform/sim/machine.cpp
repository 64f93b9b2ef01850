#include "machine.h"

#include <stdexcept>

#include "hardware.h"
#include "machine_file.h"

namespace sim {

namespace {
Machine *g_machine = nullptr;
}

Machine::Machine(const MachineConfig &config, const Settings &settings)
    : Host(settings), hw_(std::make_unique<Hardware>(clock(), config, this->settings())) {
  g_machine = this;
}

Machine::~Machine() { g_machine = nullptr; }

Machine &Machine::current() {
  if (!g_machine) throw std::logic_error("no simulated PC");
  return *g_machine;
}

bool Machine::exists() { return g_machine != nullptr; }

void Machine::after_call() { hw_->deliver_interrupts(); }

void Machine::note_delay(uint16_t milliseconds) {
  if (hw_->trace().on()) hw_->trace().line("delay %u ms", milliseconds);
}

void Machine::at_end(std::ostream &errors) { hw_->check_left_as_found(errors); }

}  // namespace sim
