/*
 * Routes the host's port accesses on one cable to two device slots and derives the interrupt line
 * from them. Reads and data words go to the selected slot, while command-block writes reach both,
 * so a slot selected later already holds them. Devices report back through the listener set in
 * attach, and update_intrq turns their pending flag, the selection and nIEN into line changes.
 */
#include "platform/drives/ide_channel.h"

namespace sim {

IdeChannel::IdeChannel(int index, uint16_t base, uint16_t control, int irq, Trace &trace)
    : index_(index), base_(base), control_(control), irq_(irq), trace_(trace) {}

void IdeChannel::attach(int slot, std::unique_ptr<IdeDevice> device) {
  slots_[slot & 1] = std::move(device);
  // The listener captures this, so the channel must keep its address for as long as the device can
  // call it.
  if (auto *d = slots_[slot & 1].get()) d->on_pending_change([this] { update_intrq(); });
  // No trace here: attach comes before power-on, whose line opens the trace.
  update_intrq();
}

void IdeChannel::begin_status_trace() {
  tracing_lines_ = trace_.on();
  trace_status_lines();
}

void IdeChannel::trace_status_change() {
  IdeDevice *d = current();
  // 0x100 lies outside the status byte, so floating never equals a real BSY/DRQ pair; the initial
  // -1 makes the first look always print.
  int lines = d ? d->alt_status() & (status::kBsy | status::kDrq) : 0x100;
  if (lines == traced_lines_) return;
  traced_lines_ = lines;
  if (!d)
    trace_.line("ide%d floating", index_);
  else
    trace_.line("ide%d bsy %d drq %d", index_, (lines & status::kBsy) ? 1 : 0, (lines & status::kDrq) ? 1 : 0);
}

void IdeChannel::update_intrq() {
  trace_status_lines();
  IdeDevice *d = current();
  // nIEN masks the line without touching the device's pending flag: writing 02 lowers INTRQ, and
  // writing 00 raises it again if the interrupt is still unacknowledged.
  bool level = d && d->pending() && !(control_reg_ & kNien);
  if (level == intrq_) return;
  intrq_ = level;
  if (trace_.on()) trace_.line("ide%d intrq %s (irq %d)", index_, level ? "raised" : "lowered", irq_);
  if (irq_listener_) irq_listener_(level);
}

uint8_t IdeChannel::read8(uint16_t port) {
  IdeDevice *d = current();
  if (port == control_) {  // alternate status: no side effects
    if (!d) {
      ++floating_;
      return 0xFF;
    }
    return d->alt_status();
  }
  if (port == control_ + 1 || port == base_) {  // drive address; data takes words
    ++floating_;
    return 0xFF;
  }
  if (!d) {
    ++floating_;
    return 0xFF;
  }
  // A status read may clear the pending flag; the device's listener then runs update_intrq before
  // this returns.
  return d->read(port - base_);
}

void IdeChannel::write8(uint16_t port, uint8_t value) {
  if (port == control_) {
    uint8_t was = control_reg_;
    control_reg_ = value;
    if (trace_.on() && was != value) trace_.line("ide%d device control %02X", index_, value);
    // Only a change of SRST counts, and it reaches both slots whatever the selection: 08 to 0C
    // differs in 04 and asserts, and repeating 0C does nothing.
    if ((was ^ value) & kSrst)
      for (auto &slot : slots_)
        if (slot) slot->soft_reset(value & kSrst);
    update_intrq();
    return;
  }
  if (port == control_ + 1 || port == base_) {
    ++floating_;
    return;
  }
  int reg = port - base_;
  if (reg == kRegDevice) {
    device_reg_ = value;
    for (auto &slot : slots_)
      if (slot) slot->write(reg, value);
    update_intrq();
    return;
  }
  if (reg == kRegStatus) {
    if (IdeDevice *d = current())
      d->command(value);
    else
      ++floating_;
    // A command that merely sets BSY calls no listener, so the lines are looked at here.
    trace_status_lines();
    return;
  }
  // Both devices latch the command-block registers; only the selected one
  // executes the command.
  bool any = false;
  for (auto &slot : slots_)
    if (slot) {
      slot->write(reg, value);
      any = true;
    }
  if (!any) ++floating_;
}

uint16_t IdeChannel::read16(uint16_t port) {
  IdeDevice *d = current();
  if (port != base_ || !d) {
    ++floating_;
    return 0xFFFF;
  }
  uint16_t word = d->read_data();
  trace_status_lines();  // the last word of a block ends DRQ
  return word;
}

void IdeChannel::write16(uint16_t port, uint16_t value) {
  IdeDevice *d = current();
  if (port != base_ || !d) {
    ++floating_;
    return;
  }
  d->write_data(value);
  trace_status_lines();
}

}  // namespace sim
