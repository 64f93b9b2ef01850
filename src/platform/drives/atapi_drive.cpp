// The drive's command set: one table row per operation code, a handler per
// command that starts its phases.
#include <cstring>

#include "platform/drives/atapi_drive.h"

namespace sim {

namespace {

// Compared with the whole of byte 2 in MODE SELECT, whereas MODE SENSE masks off the top two bits
// first.
constexpr uint8_t kUpgradePage = 0x2B;
constexpr uint8_t kCapabilitiesPage = 0x2A;
constexpr uint8_t kLaserStart = 0x01;
constexpr uint8_t kLaserStatus = 0x10;
constexpr uint8_t kLaserEnd = 0xFF;

// Fills a fixed-width text field without a NUL: "AB" in width 4 becomes "AB" and two spaces, and a
// longer text is cut at the width.
void put_padded(uint8_t *to, const std::string &text, size_t width) {
  std::memset(to, ' ', width);
  std::memcpy(to, text.data(), text.size() < width ? text.size() : width);
}

// Only the key can be recovered from an error register: 0x24 gives key 2, and the low bits are
// dropped.
Sense sense_of_error(uint8_t error) { return Sense{static_cast<uint8_t>(error >> 4), 0, 0}; }

}  // namespace

// packet_received searches this by opcode and answers 05/20 for one not found. A new command needs
// a row here, and a case in selector_of as well if faults are to select it by name.
const AtapiDrive::Command AtapiDrive::kCommands[] = {
    {0x00, "TEST UNIT READY", &AtapiDrive::test_unit_ready},
    {0x03, "REQUEST SENSE", &AtapiDrive::request_sense},
    {0x12, "INQUIRY", &AtapiDrive::inquiry},
    {0x1B, "START STOP UNIT", &AtapiDrive::start_stop_unit},
    {0x55, "MODE SELECT(10)", &AtapiDrive::mode_select},
    {0x5A, "MODE SENSE(10)", &AtapiDrive::mode_sense},
    {0x66, "LASER ADJUSTMENT", &AtapiDrive::laser_command},
};

AtapiDrive::AtapiDrive(host::Clock &clock, Trace &trace, const DriveConfig &config,
                       std::array<uint8_t, 3> build_signature)
    : AtapiDevice(clock, trace, config.position, AtapiTimings{.reset = config.reset_ms * host::kMilli},
                  config.packet_interrupt, static_cast<uint32_t>(config.block_bytes)),
      config_(config),
      firmware_(config.service_firmware ? FirmwareRole::service : FirmwareRole::normal, config.revision,
                config.upgrade_signature.value_or(build_signature), config.state, config.vendor_firmware),
      laser_(config.laser),
      faults_(config.faults) {
  // The latch holds what the BIOS wrote last; a DEVICE RESET later puts
  // its diagnostic code there.
  regs_.features = config.features;
  // The base constructor has already put 01h in the error register, so the configured value has to
  // be written after it.
  if (config.shared_error_latch) {
    share_error_latch();
    regs_.error = config.features;
  }
  restarted(sense::kPowerOnReset);
}

AtapiDrive::~AtapiDrive() {
  // The pending event holds `this` and must not fire once the drive is gone. 0 means that no move
  // is pending.
  if (tray_event_) clock_.cancel(tray_event_);
}

// Byte 6 is a bank number only in the vendor upgrade page, so other packets give none for a fault
// to match.
std::optional<uint8_t> AtapiDrive::bank_of(const Packet &p) {
  if (selector_of(p) != FaultCommand::upgrade_page) return std::nullopt;
  return p[6];
}

std::optional<FaultCommand> AtapiDrive::selector_of(const Packet &p) {
  switch (p[0]) {
    case 0x12: return FaultCommand::inquiry;
    case 0x5A: return FaultCommand::mode_sense;
    case 0x1B:
      // Bit 1 asks for a tray move and bit 0 gives its direction: 2 ejects, 3 loads. Values 0 and
      // 1 move no tray and have no selector.
      if ((p[4] & 0x03) == 0x02) return FaultCommand::tray_out;
      if ((p[4] & 0x03) == 0x03) return FaultCommand::tray_in;
      return std::nullopt;
    case 0x55:
      if (p[2] == kUpgradePage) return FaultCommand::upgrade_page;
      return std::nullopt;
    case 0x66:
      if (p[1] == kLaserStart) return FaultCommand::laser_start;
      if (p[1] == kLaserStatus) return FaultCommand::laser_status;
      if (p[1] == kLaserEnd) return FaultCommand::laser_end;
      return std::nullopt;
    default: return std::nullopt;
  }
}

void AtapiDrive::begin_reset() {
  AtapiDevice::begin_reset();
  restarted(sense::kPowerOnReset);
}

// Clears first, so conditions from an earlier restart do not pile up. After a flash with
// twice_after_restart the host meets 06/29/00 and then 06/3F/01; after a reset it meets 06/29/00
// twice.
void AtapiDrive::restarted(const Sense &cause) {
  attention_.clear();
  switch (config_.unit_attention) {
    case UnitAttention::none: return;
    case UnitAttention::twice_after_restart: attention_.push_back(sense::kPowerOnReset); [[fallthrough]];
    case UnitAttention::after_restart: attention_.push_back(cause); return;
  }
}

// Each refused command uses up one condition, so with two queued the third command is the first to
// run. INQUIRY and REQUEST SENSE pass and leave the queue alone, as SCSI has it.
bool AtapiDrive::report_attention(const Packet &p) {
  if (attention_.empty() || p[0] == 0x12 || p[0] == 0x03) return false;
  Sense s = attention_.front();
  attention_.erase(attention_.begin());
  if (trace_.on()) trace_.line("dev%d unit attention %02X/%02X, command not carried out", position(), s.asc, s.ascq);
  fail(0, s);
  return true;
}

void AtapiDrive::packet_received(const Packet &p) {
  // REQUEST SENSE reports the command before it.
  sense_at_packet_ = last_sense();
  // Comes before the faults, so a command refused for unit attention is never offered to the fault
  // matcher.
  if (report_attention(p)) return;
  if (const FaultConfig *fault = faults_.match(selector_of(p), p[0], bank_of(p))) {
    // False means the fault has already given the answer; a handler run after it would start a
    // second one.
    if (!apply_fault(*fault)) return;
  }
  for (const Command &c : kCommands) {
    if (c.opcode != p[0]) continue;
    if (trace_.on()) trace_.line("dev%d %s", position(), c.name);
    (this->*c.run)(p);
    return;
  }
  if (trace_.on()) trace_.line("dev%d opcode %02X not supported", position(), p[0]);
  fail(0, sense::kInvalidOpcode);
}

// Returns whether the command goes on to run.
bool AtapiDrive::apply_fault(const FaultConfig &f) {
  if (trace_.on()) trace_.line("dev%d fault applies", position());
  uint8_t value = static_cast<uint8_t>(f.value);
  switch (f.kind) {
    // Refused before any data moves, unlike the `error` kind, which lets the command run its
    // phases and fails only the status.
    case FaultKind::reject: fail(0, value, sense_of_error(value)); return false;
    case FaultKind::hang_busy: hang(); return false;
    case FaultKind::hang_no_interrupt: quirks().no_interrupt = true; return true;
    case FaultKind::reason: quirks().reason = value; return true;
    case FaultKind::ask_bytes: quirks().ask_bytes = static_cast<uint16_t>(f.value); return true;
    case FaultKind::error: quirks().status_error = value; return true;
    case FaultKind::field: return true;
  }
  return true;
}

void AtapiDrive::test_unit_ready(const Packet &) {
  if (tray_.closed())
    finish(kQuickStatus);
  else
    fail(kQuickStatus, sense::kNotReadyTrayOpen);
}

// Reports the outcome of the previous command. As a successful REQUEST SENSE itself ends with no
// sense, a second one in a row returns key 0.
void AtapiDrive::request_sense(const Packet &p) {
  const auto sense = fixed_format(sense_at_packet_);
  std::vector<uint8_t> data(sense.begin(), sense.end());
  // Byte 4 is the host's allocation length: 8 cuts the 18 bytes to 8, and a larger one adds
  // nothing.
  data.resize(p[4] < data.size() ? p[4] : data.size());
  send_data(std::move(data));
}

std::array<uint8_t, 96> AtapiDrive::inquiry_data() const {
  std::array<uint8_t, 96> d{};
  d[0] = 0x05;  // CD-ROM device
  d[1] = 0x80;  // removable medium
  d[2] = 0x00;
  d[3] = 0x21;  // ATAPI version, response data format 1
  // The additional length counts the bytes after this one: a 36-byte reply gives 31.
  d[4] = static_cast<uint8_t>(config_.inquiry_bytes > 5 ? config_.inquiry_bytes - 5 : 0);
  put_padded(&d[8], config_.vendor, 8);
  put_padded(&d[16], config_.product, 16);
  // Taken from firmware_ at each INQUIRY and not from the configuration, so the reply follows the
  // firmware now in the drive.
  put_padded(&d[32], firmware_.revision(), 4);
  put_padded(&d[36], config_.inquiry_extra, 2);
  return d;
}

void AtapiDrive::inquiry(const Packet &p) {
  auto all = inquiry_data();
  size_t n = p[4];
  // The shorter of the allocation length and the configured reply. inquiry_bytes must not exceed
  // 96, the size of the array copied from.
  if (static_cast<size_t>(config_.inquiry_bytes) < n) n = static_cast<size_t>(config_.inquiry_bytes);
  send_data(std::vector<uint8_t>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)));
}

void AtapiDrive::start_stop_unit(const Packet &p) {
  uint8_t action = p[4] & 0x03;
  bool out = action == 0x02;
  // No move is asked for, or the tray is already there: good status without the travel time.
  if (action < 0x02 || (out && tray_.state() == TrayState::open) || (!out && tray_.state() == TrayState::closed)) {
    finish(kQuickStatus);
    return;
  }
  tray_.start(out);
  if (trace_.on()) trace_.line("dev%d tray %s", position(), out ? "opening" : "closing");
  host::Nanos move = config_.tray_ms * host::kMilli;
  // Only one arrival may be pending; an old one left in place would end the new move too early.
  if (tray_event_) clock_.cancel(tray_event_);
  // Scheduled before the status, so the tray has arrived when it shows.
  tray_event_ = clock_.schedule_in(move, [this] {
    tray_event_ = 0;
    tray_.arrive();
    if (trace_.on()) trace_.line("dev%d tray %s", position(), tray_.closed() ? "closed" : "open");
  });
  // The drive stays busy for the whole move, so the host's time-out for this command has to be
  // longer than tray_ms.
  finish(move);
}

void AtapiDrive::mode_sense(const Packet &p) {
  // The top two bits choose current, changeable, default or saved values and are ignored: AAh
  // counts as page 2Ah. 3Fh asks for all pages and gets the same reply.
  uint8_t page = p[2] & 0x3F;
  if (page != kCapabilitiesPage && page != 0x3F) {
    fail(0, sense::kInvalidFieldInCdb);
    return;
  }
  // Mode parameter header, then the capabilities and mechanical status page.
  std::vector<uint8_t> d = {
      0x00,
      0x1A,
      0x70,
      0x00,
      0x00,
      0x00,
      0x00,
      0x00,  // header: 26 bytes follow, tray closed, no disc
      kCapabilitiesPage,
      0x12,
      0x03,
      0x03,  // reads and writes CD-R and CD-RW
      0x71,
      0x77,  // audio, multi-session, CD-DA commands
      0x29,
      0x03,  // tray loading, eject, lock
      0x23,
      0xC0,  // maximum read speed, kB/s (52x)
      0x01,
      0x00,  // volume levels
      0x08,
      0x00,  // buffer, kB
      0x23,
      0xC0,  // current read speed
      0x00,
      0x00,
      0x10,
      0x80,  // maximum write speed (24x)
  };
  // Big-endian. An allocation of 8 returns the header alone, whose length field still tells of the
  // 26 bytes that follow in the full reply.
  size_t allocation = static_cast<size_t>(p[7] << 8 | p[8]);
  if (allocation < d.size()) d.resize(allocation);
  send_data(std::move(d));
}

// The packet carries the signature in bytes 3 to 5, the bank in 6, the length in 7 and 8 and the
// sum in 9 and 10. All but the sum are checked before receive_data, so a refused bank goes
// straight to status without a data phase.
void AtapiDrive::mode_select(const Packet &p) {
  if (p[2] != kUpgradePage) {  // no changeable page but the vendor's
    fail(0, sense::kInvalidFieldInCdb);
    return;
  }
  const auto &sig = firmware_.signature();
  uint32_t length = static_cast<uint32_t>(p[7] << 8 | p[8]);
  uint8_t bank = p[6];
  uint16_t sum = static_cast<uint16_t>(p[9] << 8 | p[10]);
  if (p[3] != sig[0] || p[4] != sig[1] || p[5] != sig[2] || length != Firmware::kBankBytes) {
    if (trace_.on()) trace_.line("dev%d upgrade page refused: signature or length", position());
    fail(0, sense::kInvalidFieldInCdb);
    return;
  }
  if (!firmware_.bank_in_order(bank)) {
    if (trace_.on()) trace_.line("dev%d upgrade page refused: bank %02X out of order", position(), bank);
    fail(0, sense::kSequenceError);
    return;
  }
  receive_data(Firmware::kBankBytes,
               [this, bank, sum](std::vector<uint8_t> &data) { upgrade_bank_received(bank, sum, data); });
}

void AtapiDrive::upgrade_bank_received(uint8_t bank, uint16_t sum, std::vector<uint8_t> &data) {
  host::Nanos flash = config_.flash_ms * host::kMilli;
  if (quirks().status_error) {
    // A bank the drive reports as failed is not kept; a failing last bank
    // still spends the flash time first.
    firmware_.drop_download();
    // Ends through finish, yet the host sees a failure: status_phase puts the quirk's error in
    // place of the good status.
    finish(bank == Firmware::kLastBank ? flash : kBankCheck);
    return;
  }
  if (!firmware_.take_bank(bank, sum, data.data())) {
    if (trace_.on()) trace_.line("dev%d bank %02X sum mismatch", position(), bank);
    // The error is given in full because error_for would yield 0x20 for key 2, without the ABRT
    // bit (04h).
    fail(kBankCheck, 0x24, Sense{0x02, 0x00, 0x00});
    return;
  }
  if (trace_.on()) trace_.line("dev%d bank %02X taken, sum %04X", position(), bank, firmware_.running_sum());
  if (bank != Firmware::kLastBank) {
    finish(kBankCheck);
    return;
  }
  if (trace_.on()) trace_.line("dev%d writing flash", position());
  // The new firmware counts only once flash_ms has passed; a DEVICE RESET before that cancels the
  // step. The attention queued here does not touch this command's own status but meets the next
  // command.
  finish(flash, [this] {
    firmware_.finish_flash(true);
    restarted(sense::kMicrocodeChanged);
    if (trace_.on())
      trace_.line("dev%d flash written: %s firmware %s", position(),
                  firmware_.role() == FirmwareRole::normal ? "normal" : "service", firmware_.revision().c_str());
  });
}

void AtapiDrive::laser_command(const Packet &p) {
  // Normal firmware answers as for an unknown opcode, so the command disappears once the drive has
  // taken normal firmware.
  if (firmware_.role() != FirmwareRole::service) {
    fail(0, sense::kInvalidOpcode);
    return;
  }
  switch (p[1]) {
    case kLaserStart:
      laser_.start(clock_.now());
      finish(kQuickStatus);
      return;
    case kLaserStatus: {
      // Worked out from the simulated time at the moment of asking; no event of its own runs
      // between start and end.
      auto s = laser_.status(clock_.now());
      send_data(std::vector<uint8_t>(s.begin(), s.end()));
      return;
    }
    case kLaserEnd:
      laser_.end();
      finish(kQuickStatus);
      return;
    default: fail(0, sense::kInvalidFieldInCdb);
  }
}

}  // namespace sim
