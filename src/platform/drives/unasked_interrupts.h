// Interrupts that no command of the program asked for: a device on a
// channel that the BIOS or DOS uses (a disk), or a CD-ROM's media-change
// notice. Every `interrupt_every_ms` of the machine file the device's
// channel line rises for a moment, from power-on to the end of the run,
// whichever device the channel has selected.
#pragma once
#include <functional>

#include "platform/drives/machine_file.h"
#include "platform/drives/trace.h"
#include "platform/host/clock.h"

namespace sim {

class UnaskedInterrupts {
 public:
  // `set_line` drives a channel's share of its IRQ line (channel 0: 14,
  // channel 1: 15).
  UnaskedInterrupts(host::Clock &clock, Trace &trace, const MachineConfig &config,
                    std::function<void(int channel, bool level)> set_line);
  ~UnaskedInterrupts();
  UnaskedInterrupts(const UnaskedInterrupts &) = delete;
  UnaskedInterrupts &operator=(const UnaskedInterrupts &) = delete;

  // How many a device has raised so far.
  int raised(int position) const { return raised_[position & 3]; }

 private:
  void next(int position);
  void rise(int position);
  void fall(int position);

  host::Clock &clock_;
  Trace &trace_;
  std::function<void(int, bool)> set_line_;
  host::Nanos every_[4] = {};
  int raised_[4] = {};
  int high_[2] = {};                      // devices holding each channel's line up now
  host::Clock::EventId pending_[4] = {};  // the next rise or fall
};

}  // namespace sim
