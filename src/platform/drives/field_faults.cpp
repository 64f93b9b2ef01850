/*
 * Applies field faults by altering what passes between the host's port accesses, the drives and
 * the IRQ line. configure copies the field faults into per-drive state and, when there are some,
 * attaches itself to the ATAPI devices; without them the hooks pass values through. Faults become
 * armed either in new_command, by the number of the PACKET command, or in sync, by the packet's
 * contents, and the hooks then look up the armed state. sync notices a packet by its count, so the
 * register and IRQ hooks call it before they judge a fault.
 */
#include "platform/drives/field_faults.h"

#include "platform/drives/atapi_drive.h"
#include "platform/drives/ide_channel.h"

namespace sim {

namespace {

constexpr uint8_t kPacketCommand = 0xA0;
constexpr host::Nanos kStormPeriod = 50 * host::kMicro;
// Half the period, so a pulse falls before the next one rises.
constexpr host::Nanos kStormHold = 25 * host::kMicro;

int kind_index(FieldKind k) { return static_cast<int>(k); }

// The register a port names on its channel: 1-7, the alternate status as 7.
int register_of(const IdeChannel &c, uint16_t port) {
  if (port == c.control()) return kRegStatus;
  if (port >= c.base() && port <= c.base() + 7) return port - c.base();
  return -1;
}

}  // namespace

FieldFaults::FieldFaults(host::Clock &clock, Trace &trace) : clock_(clock), trace_(trace) {}

FieldFaults::~FieldFaults() {
  // Pending actions capture `this` and must not run after it is gone.
  for (host::Clock::EventId id : events_) clock_.cancel(id);
}

void FieldFaults::configure(const MachineConfig &config, IdeChannel *channels[2],
                            std::function<void(int, bool)> set_line) {
  channels_[0] = channels[0];
  channels_[1] = channels[1];
  set_line_ = std::move(set_line);
  for (const DriveConfig &d : config.drives) {
    for (const FaultConfig &f : d.faults) {
      if (f.kind != FaultKind::field) continue;
      any_ = true;
      Drive &drv = drive(d.position);
      drv.entries.push_back(Entry{f, 0});
      if (f.field.kind == FieldKind::answers_for_device1) drv.answers_for_device1 = true;
    }
  }
  if (!any_) return;
  for (int c = 0; c < 2; ++c)
    for (int slot = 0; slot < 2; ++slot)
      if (AtapiDevice *a = atapi(*channels_[c], slot)) a->set_field_faults(this);
}

AtapiDevice *FieldFaults::atapi(IdeChannel &c, int slot) { return dynamic_cast<AtapiDevice *>(c.device(slot)); }

// Channel 1, device 0 gives 2; arm gets the channel back with position >> 1.
int FieldFaults::selected_position(IdeChannel &c) const { return c.index() * 2 + c.selected(); }

void FieldFaults::at(host::Nanos delay, std::function<void()> action) {
  events_.push_back(clock_.schedule_in(delay, std::move(action)));
}

void FieldFaults::arm(int position, const Entry &e) {
  Drive &d = drive(position);
  const FieldSpec &s = e.fault.field;
  if (trace_.on()) trace_.line("dev%d field fault %s applies", position, field_kind_name(s.kind));
  d.armed[kind_index(s.kind)] = true;
  d.value[kind_index(s.kind)] = s.value;
  int channel = position >> 1;
  switch (s.kind) {
    case FieldKind::floating:
      // new_command leaves this set, so a floating drive stays so for later commands.
      d.floating = true;
      d.float_value = static_cast<uint8_t>(s.value);
      break;
    case FieldKind::late_irq: d.holds_edge = true; break;
    case FieldKind::spurious_irq:
      // A hold of 0 keeps the line up until the status register is read.
      at(static_cast<host::Nanos>(s.value) * host::kMilli, [this, channel] { assert_line(channel, 0); });
      break;
    case FieldKind::irq_storm:
      // All pulses are scheduled now; with the default of 200 the last rises after 199 * 50 us =
      // 9.95 ms.
      for (uint32_t i = 0; i < s.value; ++i)
        at(static_cast<host::Nanos>(i) * kStormPeriod, [this, channel] { assert_line(channel, kStormHold); });
      break;
    default: break;
  }
}

// A PACKET command the drive took: what was armed for the one before ends,
// and faults that select by PACKET command may arm.
void FieldFaults::new_command(int position) {
  Drive &d = drive(position);
  // Cleared before the arming below, or a fault for this command would be wiped at once. The bound
  // must stay above the highest FieldKind.
  for (int k = 0; k < 16; ++k)
    if (k != kind_index(FieldKind::floating)) d.armed[k] = false;
  d.extra_given = false;
  d.holds_edge = false;
  ++d.packet_commands;
  // These arm before the packet arrives, which no_packet_drq depends on.
  for (const Entry &e : d.entries)
    if (e.fault.field.packet == d.packet_commands) arm(position, e);
}

// A command packet the drive has received, matched like any fault.
void FieldFaults::sync(IdeChannel &c) {
  for (int slot = 0; slot < 2; ++slot) {
    AtapiDevice *a = atapi(c, slot);
    if (!a) continue;
    int position = c.index() * 2 + slot;
    Drive &d = drive(position);
    // Several accesses can follow one packet; the count keeps it from being matched twice.
    if (a->packets() == d.packets_seen) continue;
    d.packets_seen = a->packets();
    const auto &p = a->last_packet();
    std::optional<FaultCommand> name = AtapiDrive::selector_of(p);
    for (Entry &e : d.entries) {
      const FaultConfig &f = e.fault;
      // Faults with a packet number belong to new_command, and answers_for_device1 is a standing
      // flag set in configure.
      if (f.field.packet != 0 || f.field.kind == FieldKind::answers_for_device1) continue;
      if (!selects(f, name, p[0], AtapiDrive::bank_of(p))) continue;
      int n = ++e.seen;
      // Unlike FaultPlan::match, one packet may arm several faults.
      if (f.nth == 0 || f.nth == n) arm(position, e);
    }
  }
}

void FieldFaults::assert_line(int channel, host::Nanos hold) {
  forced_[channel] = true;
  release_on_status_[channel] = hold == 0;
  if (set_line_) set_line_(channel, true);
  if (hold > 0) at(hold, [this, channel] { release_line(channel); });
}

void FieldFaults::release_line(int channel) {
  // The line may already be free when a timed release comes due, for example after a status read.
  if (!forced_[channel]) return;
  forced_[channel] = false;
  release_on_status_[channel] = false;
  // Goes back to the channel's own level rather than low, so a real interrupt still pending is not
  // lost.
  if (set_line_) set_line_(channel, channels_[channel]->intrq());
}

uint8_t FieldFaults::read8(IdeChannel &c, uint16_t port, uint8_t value) {
  if (!any_) return value;
  sync(c);
  int ch = c.index();
  int reg = register_of(c, port);
  if (reg < 0) return value;
  // A status read ends an assertion that lasts until one.
  if (reg == kRegStatus && port != c.control() && release_on_status_[ch]) release_line(ch);
  int slot = c.selected();
  if (!c.device(slot)) {
    // Device 0 answering for an absent device 1, as ATA has it: status 0,
    // the other registers as device 0 holds them.
    if (slot == 1 && c.device(0) && drive(ch * 2).answers_for_device1)
      return reg == kRegStatus ? 0x00 : c.device(0)->regs().read(reg);
    return value;
  }
  int position = ch * 2 + slot;
  Drive &d = drive(position);
  if (d.floating) return d.float_value;
  AtapiDevice *a = atapi(c, slot);
  if (!a) return value;
  AtapiPhase phase = a->phase();
  if (reg == kRegStatus && armed(position, FieldKind::no_packet_drq) &&
      (phase == AtapiPhase::packet_wait || phase == AtapiPhase::packet))
    value = static_cast<uint8_t>(value & ~status::kDrq);
  if (phase == AtapiPhase::data_in || phase == AtapiPhase::data_out) {
    if (reg == kRegSectorCount && armed(position, FieldKind::cod_in_data)) value |= 0x01;
    if (reg == kRegSectorCount && phase == AtapiPhase::data_out && armed(position, FieldKind::io_in_data_out))
      value |= 0x02;
    if (reg == kRegStatus && armed(position, FieldKind::drq_with_check)) value |= status::kErr;
    // In the PACKET protocol these two registers hold the byte count, so both must read 0.
    if ((reg == kRegCylLow || reg == kRegCylHigh) && armed(position, FieldKind::zero_block)) value = 0;
  }
  return value;
}

void FieldFaults::after_write8(IdeChannel &c, uint16_t port, uint8_t value) {
  if (!any_) return;
  sync(c);
  if (port != c.base() + kRegStatus || value != kPacketCommand) return;
  AtapiDevice *a = atapi(c, c.selected());
  // Runs after the write, so packet_wait shows that the drive accepted the command; a refused one
  // is not counted.
  if (a && a->phase() == AtapiPhase::packet_wait) new_command(selected_position(c));
}

uint16_t FieldFaults::read16(IdeChannel &c, uint16_t, uint16_t value) {
  if (!any_) return value;
  sync(c);
  if (c.device(c.selected()) && drive(selected_position(c)).floating) return 0xFFFF;
  return value;
}

void FieldFaults::write16(IdeChannel &c, uint16_t port, uint16_t value) {
  if (!any_) {
    c.write16(port, value);
    return;
  }
  sync(c);
  AtapiDevice *a = atapi(c, c.selected());
  // No DRQ for the packet: the words reach no register.
  if (a && armed(selected_position(c), FieldKind::no_packet_drq) && a->phase() == AtapiPhase::packet) return;
  c.write16(port, value);
  // A packet's last word: faults that act from the packet on start now.
  sync(c);
}

void FieldFaults::irq(int channel, bool level) {
  if (!set_line_) return;
  if (!any_) {
    set_line_(channel, level);
    return;
  }
  IdeChannel &c = *channels_[channel];
  // The packet may have just arrived; late_irq has to be armed before this edge is judged.
  sync(c);
  int position = selected_position(c);
  Drive &d = drive(position);
  if (level && c.device(c.selected())) {
    if (d.floating) return;  // a drive gone from the cable raises nothing
    if (d.holds_edge) {
      // Cleared on first use, so later interrupts of the same command pass on time.
      d.holds_edge = false;
      host::Nanos late = static_cast<host::Nanos>(d.value[kind_index(FieldKind::late_irq)]) * host::kMilli;
      if (trace_.on())
        trace_.line("dev%d interrupt held back %lld ms", position, static_cast<long long>(late / host::kMilli));
      at(late, [this, channel] { assert_line(channel, 0); });
      return;
    }
  }
  if (!level && forced_[channel]) return;  // held high by a field fault
  set_line_(channel, level);
}

uint32_t FieldFaults::shape_block(int position, uint32_t n, uint32_t remaining, bool first) {
  if (!any_ || !first || !armed(position, FieldKind::odd_block) || n < 2) return n;
  // Odd, and so not the last when the answer is longer.
  if (n % 2 == 0) return n - 1;
  return n < remaining ? n : n - 2;
}

uint32_t FieldFaults::extra_after_end(int position) {
  if (!any_ || !armed(position, FieldKind::drq_after_end)) return 0;
  Drive &d = drive(position);
  // Given once per command, until new_command resets it; otherwise each further call would offer
  // the bytes again.
  if (d.extra_given) return 0;
  d.extra_given = true;
  return d.value[kind_index(FieldKind::drq_after_end)];
}

std::optional<uint32_t> FieldFaults::data_out_cut(int position) {
  // No value means no cut; 0 is a real cut, before the first byte.
  if (!any_ || !armed(position, FieldKind::short_data_out)) return std::nullopt;
  return drive(position).value[kind_index(FieldKind::short_data_out)];
}

}  // namespace sim
