// One IDE channel (the cable): two device slots chosen by the DEV bit of the
// drive-select register, the device-control register, and the INTRQ line.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/drives/ide_device.h"
#include "platform/drives/trace.h"

namespace sim {

class IdeChannel {
 public:
  static constexpr uint8_t kDevBit = 0x10;
  static constexpr uint8_t kNien = 0x02;
  static constexpr uint8_t kSrst = 0x04;

  IdeChannel(int index, uint16_t base, uint16_t control, int irq, Trace &trace);

  void attach(int slot, std::unique_ptr<IdeDevice> device);
  // The IRQ line's level, each time it changes.
  void on_irq(std::function<void(bool)> listener) { irq_listener_ = std::move(listener); }

  bool owns(uint16_t port) const {
    return (port >= base_ && port <= base_ + 7) || port == control_ || port == control_ + 1;
  }
  uint8_t read8(uint16_t port);
  void write8(uint16_t port, uint8_t value);
  uint16_t read16(uint16_t port);
  void write16(uint16_t port, uint16_t value);

  IdeDevice *device(int slot) const { return slots_[slot & 1].get(); }
  int selected() const { return (device_reg_ & kDevBit) ? 1 : 0; }
  uint8_t device_control() const { return control_reg_; }
  bool intrq() const { return intrq_; }
  int irq() const { return irq_; }
  int index() const { return index_; }  // 0 primary, 1 secondary
  uint16_t base() const { return base_; }
  uint16_t control() const { return control_; }  // the alternate status / device control port
  // Accesses that met no device (floating bus) or no register.
  uint64_t floating_accesses() const { return floating_; }
  // From now on (power-on) the trace shows BSY and DRQ as the host would
  // read them, each time they change ("ideN bsy B drq D", or "ideN floating"
  // with no device selected): the lines a logic analyser on the cable shows.
  void begin_status_trace();

 private:
  // INTRQ = pending && selected && !nIEN, recomputed on every change of an
  // input (and after every host access and device event); the traced BSY and
  // DRQ lines follow with it.
  void update_intrq();
  // Inline: it runs after every data word, and costs nothing without a trace.
  void trace_status_lines() {
    if (tracing_lines_) trace_status_change();
  }
  void trace_status_change();
  IdeDevice *current() const { return slots_[selected()].get(); }

  int index_;
  uint16_t base_, control_;
  int irq_;
  Trace &trace_;
  std::unique_ptr<IdeDevice> slots_[2];
  uint8_t device_reg_ = 0xA0;
  uint8_t control_reg_ = 0x08;
  bool intrq_ = false;
  bool tracing_lines_ = false;
  int traced_lines_ = -1;  // BSY | DRQ last traced, 0x100 floating
  uint64_t floating_ = 0;
  std::function<void(bool)> irq_listener_;
};

}  // namespace sim
