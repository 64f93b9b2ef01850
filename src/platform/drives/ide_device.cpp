/*
 * Implements the register file shared by the device kinds, and the two simple kinds that refuse or
 * ignore commands. A command passes the BSY check in command(), then goes to the virtual
 * execute(), which may answer at once or through the single scheduled event. Changes of the
 * pending flag and finished events call the listener, from which the channel recomputes its lines.
 * Resets cancel that event first, then leave the state set by the kind's reset_done().
 */
#include "platform/drives/ide_device.h"

namespace sim {

IdeDevice::IdeDevice(host::Clock &clock, Trace &trace, int position)
    : clock_(clock), trace_(trace), position_(position) {}

// The scheduled callback captures this, so it must not outlive the device.
IdeDevice::~IdeDevice() { cancel_scheduled(); }

uint8_t TaskFile::read(int reg) const {
  switch (reg) {
    case kRegError: return error;
    case kRegSectorCount: return sector_count;
    case kRegSector: return sector;
    case kRegCylLow: return cyl_low;
    case kRegCylHigh: return cyl_high;
    case kRegDevice: return device;
    case kRegStatus: return status;
    default: return 0xFF;
  }
}

uint8_t IdeDevice::read(int reg) {
  // A status read acknowledges the interrupt; while busy every register
  // reads as the status.
  if (reg == kRegStatus) clear_interrupt();
  // Clearing the interrupt leaves the status byte alone, so the host still gets the status that
  // went with it.
  return busy() ? regs_.status : regs_.read(reg);
}

void IdeDevice::write(int reg, uint8_t value) {
  // The device register is latched even while BSY, as the host uses it to select the other device.
  if (busy() && reg != kRegDevice) {
    ++ignored_.register_writes;
    return;
  }
  switch (reg) {
    case kRegError:
      regs_.features = value;
      if (shared_error_latch_) regs_.error = value;
      break;
    case kRegSectorCount: regs_.sector_count = value; break;
    case kRegSector: regs_.sector = value; break;
    case kRegCylLow: regs_.cyl_low = value; break;
    case kRegCylHigh: regs_.cyl_high = value; break;
    case kRegDevice: regs_.device = value; break;
    default: break;
  }
}

void IdeDevice::command(uint8_t value) {
  if (busy() && value != kDeviceResetCommand) {
    ++ignored_.register_writes;
    if (trace_.on()) trace_.line("dev%d command %02X ignored: busy", position_, value);
    return;
  }
  ++commands_;
  if (trace_.on()) trace_.line("dev%d command %02X", position_, value);
  // An interrupt left from the last command must go first: raise_interrupt does nothing while one
  // is pending, so the new command would bring no edge.
  clear_interrupt();
  execute(value);
}

uint16_t IdeDevice::read_data() {
  ++ignored_.data_reads;
  return 0xFFFF;
}

void IdeDevice::write_data(uint16_t) { ++ignored_.data_writes; }

void IdeDevice::execute(uint8_t) { abort_command(); }

void IdeDevice::abort_command() {
  regs_.error = kErrorAbort;
  regs_.status = status::kDrdy | status::kDsc | status::kErr;
  raise_interrupt();
}

void IdeDevice::soft_reset(bool asserted) {
  // SRST acts on its edges: a repeated level neither restarts the reset nor cancels an event begun
  // since.
  if (asserted == in_srst_) return;
  in_srst_ = asserted;
  if (trace_.on()) trace_.line("dev%d srst %s", position_, asserted ? "asserted" : "released");
  cancel_scheduled();
  clear_interrupt();
  if (asserted) {
    regs_.status = status::kBsy;
    return;
  }
  begin_reset();
}

void IdeDevice::begin_reset() {
  reset_done();
  if (trace_.on()) trace_.line("dev%d reset done", position_);
}

void IdeDevice::raise_interrupt() {
  if (pending_) return;
  pending_ = true;
  if (listener_) listener_();
}

void IdeDevice::clear_interrupt() {
  if (!pending_) return;
  pending_ = false;
  if (listener_) listener_();
}

void IdeDevice::schedule(host::Nanos delay, std::function<void()> action) {
  cancel_scheduled();
  event_ = clock_.schedule_in(delay, [this, action = std::move(action)] {
    // Cleared before the action runs, so an action that calls schedule() does not cancel the event
    // now firing, and the new event's id is kept.
    event_ = 0;
    action();
    // The channel looks again: the event may have changed BSY or DRQ.
    if (listener_) listener_();
  });
}

void IdeDevice::cancel_scheduled() {
  if (event_) clock_.cancel(event_);
  event_ = 0;
}

// The base constructor cannot reach a derived reset_done(), so each kind calls its own to set its
// power-on state.
AtaDisk::AtaDisk(host::Clock &clock, Trace &trace, int position) : IdeDevice(clock, trace, position) { reset_done(); }

void AtaDisk::execute(uint8_t command) {
  if (command == kDeviceResetCommand) {
    abort_command();
    return;
  }
  // BSY holds for the 20 microseconds of kDecode; abort_command then replaces the whole status,
  // which ends it.
  regs_.status = status::kBsy;
  schedule(kDecode, [this] { abort_command(); });
}

void AtaDisk::reset_done() {
  regs_.error = 0x01;
  regs_.sector_count = 0x01;
  regs_.sector = 0x01;
  regs_.set_byte_count(0x0000);
  regs_.status = status::kDrdy | status::kDsc;
}

MuteDevice::MuteDevice(host::Clock &clock, Trace &trace, int position) : IdeDevice(clock, trace, position) {
  reset_done();
}

// With BSY always set, only DEVICE RESET gets this far, and it changes nothing.
void MuteDevice::execute(uint8_t) {}

void MuteDevice::reset_done() { regs_.status = status::kBsy; }

}  // namespace sim
