// What sits behind the drive's command set: its firmware (flash, role,
// revision, the download in progress, the state file), its tray and its
// laser adjustment.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/identity_record.h"
#include "platform/drives/machine_file.h"
#include "platform/host/clock.h"

namespace sim {

enum class FirmwareRole { normal, service };

// The identity record an image carries (platform/common/identity_record.h).
struct FirmwareIdentity {
  FirmwareRole role = FirmwareRole::service;
  std::string revision;

  static std::optional<FirmwareIdentity> read(const uint8_t *image, size_t size);
};

class Firmware {
 public:
  static constexpr uint32_t kBankBytes = 40960;
  static constexpr uint32_t kLastBankBytes = 16384;
  static constexpr uint8_t kLastBank = 0xFF;
  static constexpr uint32_t kImageBytes = 6 * kBankBytes + kLastBankBytes;

  Firmware(FirmwareRole role, std::string revision, std::array<uint8_t, 3> signature, std::string state_path,
           std::vector<VendorFirmwareConfig> vendor = {});
  // A flash write under way is finished: see finish_flash.
  ~Firmware();
  Firmware(const Firmware &) = delete;
  Firmware &operator=(const Firmware &) = delete;

  FirmwareRole role() const { return role_; }
  const std::string &revision() const { return revision_; }
  const std::array<uint8_t, 3> &signature() const { return signature_; }

  // The bank an upgrade page may carry now: 0 always (a new download),
  // else the one after the last bank taken, 0xFF after bank 5.
  bool bank_in_order(uint8_t bank) const;
  // A bank's data; false when the drive's own running sum differs from
  // `sum` (the download is then dropped).
  bool take_bank(uint8_t bank, uint16_t sum, const uint8_t *data);
  // The last bank has been taken: the flash write may start.
  bool complete() const { return next_ == 7; }
  // After the flash write: the new firmware runs (and is kept in the state
  // file), in the role and revision of its identity record, or for a file
  // without one, of the vendor firmware entry with its sum; `ok` false
  // drops the download. The drive writes its flash to the end once the
  // last bank is in, whether or not the host still waits for
  // the status: when the simulated PC ends first (the program gave up on
  // the last bank), the flash is finished as the drive goes.
  void finish_flash(bool ok);
  void drop_download();

  int banks_taken() const { return next_; }
  uint16_t running_sum() const { return sum_; }
  // The image as last flashed (empty before the first flash).
  const std::vector<uint8_t> &flash() const { return flash_; }
  int flashes() const { return flashes_; }
  // The state file could not be written (the run goes on).
  bool state_write_failed() const { return state_write_failed_; }
  const std::string &state_path() const { return state_path_; }

  // The state file's text for a role and revision, and its reading.
  static std::string state_text(FirmwareRole role, const std::string &revision);

 private:
  void write_state();

  FirmwareRole role_;
  std::string revision_;
  std::array<uint8_t, 3> signature_;
  std::string state_path_;
  std::vector<VendorFirmwareConfig> vendor_;
  std::vector<uint8_t> image_;  // the download in progress
  int next_ = 0;                // banks taken: 0-6, 7 when the last is in
  uint16_t sum_ = 0;
  std::vector<uint8_t> flash_;
  int flashes_ = 0;
  bool state_write_failed_ = false;
};

enum class TrayState { closed, opening, open, closing };

class Tray {
 public:
  TrayState state() const { return state_; }
  bool closed() const { return state_ == TrayState::closed; }
  void start(bool out) {
    state_ = out ? TrayState::opening : TrayState::closing;
    ++moves_;
  }
  void arrive() { state_ = state_ == TrayState::opening ? TrayState::open : TrayState::closed; }
  int moves() const { return moves_; }

 private:
  TrayState state_ = TrayState::closed;
  int moves_ = 0;
};

enum class LaserState { idle, running, ok, failed };

class Laser {
 public:
  explicit Laser(std::vector<LaserEntry> entries) : entries_(std::move(entries)) {}

  // 66 01: the next adjustment (the last entry repeats).
  void start(host::Nanos now);
  // 66 FF.
  void end() { running_ = false; }
  // 66 10: the four status bytes.
  std::array<uint8_t, 4> status(host::Nanos now) const;
  LaserState state(host::Nanos now) const;
  int adjustments() const { return started_; }

 private:
  const LaserEntry &entry() const;

  std::vector<LaserEntry> entries_;
  int started_ = 0;
  bool running_ = false;
  host::Nanos started_at_ = 0;
};

}  // namespace sim
