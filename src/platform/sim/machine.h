// The simulated PC: a host (one clock, screen, keyboard, files) with the
// hardware side (ports, controllers, vectors, IDE channels). The one machine
// that the platform functions reach is Machine::current().
#pragma once
#include <memory>
#include <optional>
#include <ostream>

#include "platform/common/dos_call_masks.h"
#include "platform/host/host.h"

namespace sim {

struct MachineConfig;
class Hardware;

// The controllers' ports as the platform's DOS calls reach them: no clock
// cost, as a call's own cost covers them.
struct HardwarePorts {
  Hardware *hw;
  uint8_t in8(uint16_t port) const;
  void out8(uint16_t port, uint8_t value) const;
};

class Machine : public host::Host {
 public:
  Machine(const MachineConfig &config, const host::Settings &settings);
  ~Machine() override;

  static Machine &current();
  static bool exists();

  Hardware &hw() { return *hw_; }

  // Ends every platform call: a pending, unmasked interrupt is delivered now.
  void after_call() override;
  // Marks the quiet that follows as the program's own pause, not a wait.
  void note_delay(uint16_t milliseconds) override;
  // The channels' lines as found at start for the call's length, as the DOS
  // program has them; the machine's DOS disk may then fail the call.
  bool begin_file_call() override;
  void end_file_call() override;

 protected:
  // The machine checked for being left as found (a difference goes to
  // `errors`); a drive state file that could not be saved ends the run with 2.
  int at_end(std::ostream &errors, int status) override;

 private:
  std::unique_ptr<Hardware> hw_;
  std::optional<common::DosCallMasks<HardwarePorts>> file_call_masks_;
};

}  // namespace sim
