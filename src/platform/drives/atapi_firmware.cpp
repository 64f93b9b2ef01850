/*
 * Assembles a firmware download bank by bank, turns it into the running role and revision, and
 * works out from the clock what the laser adjustment reports. take_bank relies on the caller
 * having asked bank_in_order first, since it places data by the count of banks taken. Once the
 * last bank is in, finish_flash adopts the image, resets the download and writes the state file.
 */
#include "platform/drives/atapi_firmware.h"

#include <cstring>
#include <fstream>

namespace sim {

std::optional<FirmwareIdentity> FirmwareIdentity::read(const uint8_t *image, size_t size) {
  if (size < common::kIdentityOffset + common::kIdentitySize) return std::nullopt;
  const uint8_t *r = image + common::kIdentityOffset;
  if (!common::is_identity_magic(r, common::kIdentitySize)) return std::nullopt;
  FirmwareIdentity id;
  // Any role byte other than 'N' counts as service; the four revision bytes are kept as they are,
  // padding included.
  id.role = r[8] == 'N' ? FirmwareRole::normal : FirmwareRole::service;
  id.revision.assign(reinterpret_cast<const char *>(r + 9), 4);
  return id;
}

Firmware::Firmware(FirmwareRole role, std::string revision, std::array<uint8_t, 3> signature, std::string state_path,
                   std::vector<VendorFirmwareConfig> vendor)
    : role_(role),
      revision_(std::move(revision)),
      signature_(signature),
      state_path_(std::move(state_path)),
      vendor_(std::move(vendor)) {}

Firmware::~Firmware() {
  // Without the last bank this is skipped, so a partial download leaves the state file as it was.
  if (complete()) finish_flash(true);
}

bool Firmware::bank_in_order(uint8_t bank) const {
  if (bank == 0) return true;
  if (bank == kLastBank) return next_ == 6;
  return bank < 6 && bank == next_;
}

bool Firmware::take_bank(uint8_t bank, uint16_t sum, const uint8_t *data) {
  if (bank == 0) {
    image_.assign(kImageBytes, 0);
    next_ = 0;
    sum_ = 0;
  }
  uint32_t length = bank == kLastBank ? kLastBankBytes : kBankBytes;
  // Placed by count, not by `bank`: 0xFF comes after six banks, so it lands at 6 * 40960 = 245760
  // and its 16384 bytes end exactly at kImageBytes.
  uint32_t at = static_cast<uint32_t>(next_) * kBankBytes;
  uint16_t s = sum_;
  // The sum carries on from the earlier banks and wraps at 16 bits, so `sum` must cover the whole
  // download so far: 0xFFFF plus a byte of 2 gives 1.
  for (uint32_t i = 0; i < length; ++i) s = static_cast<uint16_t>(s + data[i]);
  if (s != sum) {
    drop_download();
    return false;
  }
  std::memcpy(image_.data() + at, data, length);
  sum_ = s;
  next_ = bank == kLastBank ? 7 : next_ + 1;
  return true;
}

void Firmware::drop_download() {
  image_.clear();
  next_ = 0;
  sum_ = 0;
}

void Firmware::finish_flash(bool ok) {
  if (!ok || !complete()) {
    drop_download();
    return;
  }
  auto id = FirmwareIdentity::read(image_.data(), image_.size());
  // With neither a record nor a matching vendor sum, the role is service and the old revision
  // stays.
  role_ = id ? id->role : FirmwareRole::service;
  if (id) revision_ = id->revision;
  if (!id) {
    // The running sum now covers the whole file.
    for (const VendorFirmwareConfig &v : vendor_)
      if (v.checksum == sum_) {
        role_ = v.service ? FirmwareRole::service : FirmwareRole::normal;
        revision_ = v.revision;
        break;
      }
  }
  flash_ = std::move(image_);
  image_.clear();
  next_ = 0;
  sum_ = 0;
  ++flashes_;
  write_state();
}

std::string Firmware::state_text(FirmwareRole role, const std::string &revision) {
  std::string text = "# The firmware of a simulated drive, kept across runs.\n";
  text += role == FirmwareRole::normal ? "role = \"normal\"\n" : "role = \"service\"\n";
  text += "revision = \"";
  for (char c : revision) {
    if (c == '"' || c == '\\') text += '\\';
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      text += ' ';
    else
      text += c;
  }
  text += "\"\n";
  return text;
}

void Firmware::write_state() {
  if (state_path_.empty()) return;
  std::ofstream out(state_path_, std::ios::binary | std::ios::trunc);
  out << state_text(role_, revision_);
  out.close();
  // close() flushes, so testing the stream after it also catches a write that failed late.
  state_write_failed_ = !out;
}

void Laser::start(host::Nanos now) {
  ++started_;
  running_ = true;
  started_at_ = now;
}

const LaserEntry &Laser::entry() const {
  static const LaserEntry fallback{};
  if (entries_.empty()) return fallback;
  // started_ counts from 1: with two entries the third start gives i = 2, which is clamped to
  // entry 1.
  size_t i = started_ <= 0 ? 0 : static_cast<size_t>(started_ - 1);
  return entries_[i < entries_.size() ? i : entries_.size() - 1];
}

LaserState Laser::state(host::Nanos now) const {
  if (!running_) return LaserState::idle;
  const LaserEntry &e = entry();
  if (now - started_at_ < static_cast<host::Nanos>(e.seconds * host::kSecond)) return LaserState::running;
  switch (e.result) {
    case LaserResult::ok: return LaserState::ok;
    case LaserResult::fail: return LaserState::failed;
    case LaserResult::never: return LaserState::running;
  }
  return LaserState::running;
}

std::array<uint8_t, 4> Laser::status(host::Nanos now) const {
  switch (state(now)) {
    case LaserState::idle: return {0x00, 0x00, 0x00, 0x00};
    case LaserState::running: return entry().running;
    case LaserState::ok: return {0x05, 0x02, 0x00, 0x00};
    case LaserState::failed: return entry().status;
  }
  return {0, 0, 0, 0};
}

}  // namespace sim
