// The simulated PC: a host (one clock, screen, keyboard, files) with the
// hardware side (ports, controllers, vectors, IDE channels). The one machine
// that the platform functions reach is Machine::current().
#pragma once
#include <memory>
#include <ostream>

#include "platform/host/host.h"

namespace sim {

struct MachineConfig;
class Hardware;

class Machine : public Host {
 public:
  Machine(const MachineConfig &config, const Settings &settings);
  ~Machine() override;

  static Machine &current();
  static bool exists();

  Hardware &hw() { return *hw_; }

  // Ends every platform call: a pending, unmasked interrupt is delivered now.
  void after_call() override;
  // Marks the quiet that follows as the program's own pause, not a wait.
  void note_delay(uint16_t milliseconds) override;

 protected:
  // The machine checked for being left as found (a difference goes to
  // `errors`); a drive state file that could not be saved ends the run with 2.
  int at_end(std::ostream &errors, int status) override;

 private:
  std::unique_ptr<Hardware> hw_;
};

}  // namespace sim
