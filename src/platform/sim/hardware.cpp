#include "platform/sim/hardware.h"

#include <cstdio>
#include <stdexcept>

#include "build_config.h"
#include "platform/drives/atapi_drive.h"
#include "platform/drives/machine_file.h"

namespace sim {

namespace {

constexpr uint16_t kChannelBase[2] = {0x1F0, 0x170};
constexpr uint16_t kChannelControl[2] = {0x3F6, 0x376};
constexpr int kChannelIrq[2] = {14, 15};
constexpr int kCascadeLine = 2;
// A handler that keeps causing interrupts cannot hold the CPU for ever.
constexpr int kMaxDeliveriesPerCall = 64;

std::unique_ptr<IdeDevice> make_device(host::Clock &clock, Trace &trace, const DriveConfig &d) {
  switch (d.type) {
    case DeviceKind::ata: return std::make_unique<AtaDisk>(clock, trace, d.position);
    case DeviceKind::mute: return std::make_unique<MuteDevice>(clock, trace, d.position);
    case DeviceKind::atapi:
      return std::make_unique<AtapiDrive>(
          clock, trace, d,
          std::array<uint8_t, 3>{CDRW_VENDOR_SIGNATURE_0, CDRW_VENDOR_SIGNATURE_1, CDRW_VENDOR_SIGNATURE_2});
  }
  return nullptr;
}

std::ostream *trace_stream(const host::Settings &settings, std::unique_ptr<std::ofstream> &file) {
  if (settings.trace) return settings.trace;
  if (settings.trace_file.empty()) return nullptr;
  file = std::make_unique<std::ofstream>(settings.trace_file, std::ios::trunc);
  // The run has not started: the start-up refuses it with this message.
  if (!*file) throw std::runtime_error(settings.trace_file + ": cannot write the trace file");
  return file.get();
}

// Runs with interrupts held and lets them go again however the handler ends.
class InterruptsHeld {
 public:
  // The earlier value is kept rather than assumed false: when a handler chains to a saved one, the
  // end of the inner hold must not release the outer.
  explicit InterruptsHeld(bool &flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~InterruptsHeld() { flag_ = was_; }
  InterruptsHeld(const InterruptsHeld &) = delete;
  InterruptsHeld &operator=(const InterruptsHeld &) = delete;

 private:
  bool &flag_;
  bool was_;
};

}  // namespace

Hardware::Hardware(host::Clock &clock, const MachineConfig &config, const host::Settings &settings)
    : clock_(clock),
      trace_(clock, trace_stream(settings, trace_file_)),
      field_(clock, trace_),
      master_("master", 0x08, config.master_mask, trace_),
      slave_("slave", 0x70, config.slave_mask, trace_),
      memory_(config.bios_disk_flag),
      dos_disk_irq_(config.dos_disk_irq) {
  slave_.on_output([this](bool level) { master_.set_line(kCascadeLine, level); });
  for (int c = 0; c < 2; ++c) {
    channels_[c] = std::make_unique<IdeChannel>(c, kChannelBase[c], kChannelControl[c], kChannelIrq[c], trace_);
    // Through the field misbehaviours (if any) to the slave controller.
    channels_[c]->on_irq([this, c](bool level) { field_.irq(c, level); });
  }
  for (const DriveConfig &d : config.drives)
    channels_[(d.position >> 1) & 1]->attach(d.position & 1, make_device(clock_, trace_, d));
  IdeChannel *cables[2] = {channels_[0].get(), channels_[1].get()};
  field_.configure(config, cables, [this](int c, bool level) {
    cable_line_[c] = level;
    drive_line(c);
  });
  at_start_ = {master_.imr(), slave_.imr(), vectors_.get(0x76), vectors_.get(0x77)};
  if (trace_.on()) trace_.line("power on: masks %02X %02X", master_.imr(), slave_.imr());
  for (auto &c : channels_) c->begin_status_trace();
  unasked_ = std::make_unique<UnaskedInterrupts>(clock_, trace_, config, [this](int c, bool level) {
    unasked_line_[c] = level;
    drive_line(c);
  });
}

void Hardware::drive_line(int channel) {
  slave_.set_line(kChannelIrq[channel] - 8, cable_line_[channel] || unasked_line_[channel]);
}

Hardware::~Hardware() = default;

// Null when the position does not hold an AtapiDrive.
AtapiDrive *Hardware::atapi(int position) { return dynamic_cast<AtapiDrive *>(device(position)); }

IdeChannel *Hardware::channel_of(uint16_t port) {
  for (auto &c : channels_)
    if (c->owns(port)) return c.get();
  return nullptr;
}

uint8_t Hardware::read8(uint16_t port) {
  switch (port) {
    case 0x20: return master_.read(0);
    case 0x21: return master_.read(1);
    case 0xA0: return slave_.read(0);
    case 0xA1: return slave_.read(1);
    default: break;
  }
  if (IdeChannel *c = channel_of(port)) return field_.read8(*c, port, c->read8(port));
  ++unmapped_;
  if (trace_.on()) trace_.line("read %03X: nothing there", port);
  // A port that nothing answers reads as all ones.
  return 0xFF;
}

void Hardware::write8(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20: master_.write(0, value); return;
    case 0x21: master_.write(1, value); return;
    case 0xA0: slave_.write(0, value); return;
    case 0xA1: slave_.write(1, value); return;
    default: break;
  }
  if (IdeChannel *c = channel_of(port)) {
    // The command registers, 1F7 and 177, are left out of this trace line.
    if (trace_.on() && (port & 7) != 7) trace_.line("out %03X %02X", port, value);
    c->write8(port, value);
    // The field layer is told after the channel has acted on the byte, so it sees the write's
    // effect.
    field_.after_write8(*c, port, value);
    return;
  }
  ++unmapped_;
  if (trace_.on()) trace_.line("write %03X %02X: nothing there", port, value);
}

uint16_t Hardware::read16(uint16_t port) {
  // Only the data ports 1F0 and 170 take words; a word access to another port counts as unmapped,
  // even where a byte access would be answered.
  for (int c = 0; c < 2; ++c)
    if (port == kChannelBase[c]) return field_.read16(*channels_[c], port, channels_[c]->read16(port));
  ++unmapped_;
  if (trace_.on()) trace_.line("read word %03X: nothing there", port);
  return 0xFFFF;
}

void Hardware::write16(uint16_t port, uint16_t value) {
  // Here the field layer receives the word in the channel's place, unlike write8, where the
  // channel gets it first.
  for (int c = 0; c < 2; ++c)
    if (port == kChannelBase[c]) return field_.write16(*channels_[c], port, value);
  ++unmapped_;
  if (trace_.on()) trace_.line("write word %03X %04X: nothing there", port, value);
}

void Hardware::set_vector(int vector, isr_t handler) {
  if (trace_.on()) {
    const char *what = handler == VectorTable::bios_default(vector) ? " (the BIOS's)" : "";
    trace_.line("vector %02X set%s", vector & 0xFF, what);
  }
  vectors_.set(vector, handler);
}

void Hardware::chain(isr_t handler) {
  if (trace_.on()) trace_.line("chain to a saved handler");
  if (!handler) return;
  // While this is held, a call to deliver_interrupts from inside the handler returns at once.
  InterruptsHeld held(in_interrupt_);
  handler();
}

void Hardware::poke(uint16_t segment, uint16_t offset, uint8_t value) {
  // Compared before the store, so that only a real change of the flag is traced.
  if (trace_.on() && segment == BiosData::kSegment && offset == BiosData::kDiskFlag && value != memory_.disk_flag())
    trace_.line("bios disk flag %02X -> %02X", memory_.disk_flag(), value);
  memory_.poke(segment, offset, value);
}

void Hardware::deliver_interrupts() {
  // A handler's own calls can lead back here. What is raised meanwhile stays with the controllers,
  // and the loop below looks again when the handler has returned.
  if (in_interrupt_) return;
  // When the limit is reached, requests still waiting are left for the next call.
  for (int n = 0; n < kMaxDeliveriesPerCall && master_.output(); ++n) {
    int line = master_.acknowledge();
    int vector = master_.vector_base() + line;
    int irq = line;
    if (line == kCascadeLine) {
      int slave_line = slave_.acknowledge();
      vector = slave_.vector_base() + slave_line;
      irq = 8 + slave_line;
    }
    ++delivered_;
    if (trace_.on()) trace_.line("interrupt irq %d vector %02X delivered", irq, vector);
    isr_t handler = vectors_.get(vector);
    // With a null vector the request still counts as delivered, since it has been acknowledged.
    if (!handler) continue;
    InterruptsHeld held(in_interrupt_);
    handler();
  }
}

void Hardware::bios_interrupt(int irq) {
  if (trace_.on()) trace_.line("bios handler irq %d", irq);
  if (irq == 14) poke(BiosData::kSegment, BiosData::kDiskFlag, 0xFF);
  // 0x20 is the end-of-interrupt command. Lines from 8 up came through both controllers and are
  // ended at both, lower ones at the master alone.
  if (irq >= 8) write8(0xA0, 0x20);
  write8(0x20, 0x20);
}

bool Hardware::dos_disk_ready() {
  // A negative number means that the disk does not depend on an interrupt.
  if (dos_disk_irq_ < 0) return true;
  // A slave line is blocked by its own mask bit or by the cascade's: irq 14 needs slave bit 6 and
  // master bit 2 both clear.
  bool masked = dos_disk_irq_ < 8 ? master_.imr() >> dos_disk_irq_ & 1
                                  : (slave_.imr() >> (dos_disk_irq_ - 8) & 1) || (master_.imr() >> kCascadeLine & 1);
  if (masked && trace_.on())
    trace_.line("dos disk: irq %d masked, the file call fails (critical error)", dos_disk_irq_);
  return !masked;
}

bool Hardware::check_left_as_found(std::ostream &errors) const {
  const common::MachineState now{master_.imr(), slave_.imr(), vectors_.get(0x76), vectors_.get(0x77)};
  // The stream passes through the common check as a plain pointer, and the lambda, which captures
  // nothing, casts it back.
  return common::tell_left_as_found(
      now, at_start_, [](void *out, const char *line) { *static_cast<std::ostream *>(out) << line; }, &errors);
}

bool Hardware::report_unsaved_states(std::ostream &errors) const {
  bool saved = true;
  for (int position = 0; position < 4; ++position) {
    const auto *drive = dynamic_cast<const AtapiDrive *>(channels_[(position >> 1) & 1]->device(position & 1));
    if (!drive || !drive->firmware().state_write_failed()) continue;
    errors << "cdrwflash: " << drive->firmware().state_path() << ": the drive's state could not be saved\n";
    // The loop goes on after a failure, so that each drive concerned gets its line.
    saved = false;
  }
  return saved;
}

}  // namespace sim
