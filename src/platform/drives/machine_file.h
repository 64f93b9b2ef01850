// The machine file: a TOML description of the simulated PC (controller
// masks, BIOS flag, the devices at the four IDE positions, their timings and
// faults). See docs/machine-file.md.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/field_fault_spec.h"

namespace sim {

enum class DeviceKind { atapi, ata, mute };

// Commands a fault can select by name; `opcode` selects by operation code.
enum class FaultCommand {
  inquiry,
  mode_sense,
  tray_out,
  tray_in,
  laser_start,
  laser_status,
  laser_end,
  upgrade_page,
  opcode,
};

enum class FaultKind { error, reject, hang_busy, hang_no_interrupt, reason, ask_bytes, field };

struct FaultConfig {
  FaultCommand command = FaultCommand::inquiry;
  uint8_t opcode = 0;           // for FaultCommand::opcode
  std::optional<uint8_t> bank;  // upgrade_page only: the wire bank number
  int nth = 1;                  // 1 the first matching command, 0 every one
  FaultKind kind = FaultKind::error;
  uint32_t value = 0;  // error/reject register, reason, ask_bytes
  FieldSpec field;     // FaultKind::field: a misbehaviour seen in the field
};

enum class LaserResult { ok, fail, never };

struct LaserEntry {
  double seconds = 25;
  LaserResult result = LaserResult::ok;
  std::array<uint8_t, 4> status{0x80, 0x00, 0x00, 0x00};   // reported on failure
  std::array<uint8_t, 4> running{0x01, 0x00, 0x00, 0x00};  // while it runs
};

// A firmware file without the identity record (a drive maker's), known by
// the 16-bit sum of its 262144 bytes: what the drive runs after taking it.
struct VendorFirmwareConfig {
  uint16_t checksum = 0;
  bool service = false;  // its role: service firmware, else normal firmware
  std::string revision;  // what INQUIRY then reports
};

// UNIT ATTENTION after the drive's restarts (power-on, a reset, new
// firmware taking over after a flash): none; one condition per restart; or
// two in a row (29h/00h, then the restart's own).
enum class UnitAttention { none, after_restart, twice_after_restart };

struct DriveConfig {
  int position = 1;  // 0 primary master, 1 primary slave, 2 secondary master, 3 secondary slave
  DeviceKind type = DeviceKind::atapi;
  std::string vendor = "ATAPI";
  std::string product = "CD-R/RW";
  std::string revision = "1.00";
  std::string inquiry_extra = "  ";
  int inquiry_bytes = 38;
  int reset_ms = 0;
  bool packet_interrupt = true;
  uint8_t features = 0;             // what the BIOS left in the Features register
  bool shared_error_latch = false;  // Features and the error register are one latch
  int block_bytes = 40960;
  int flash_ms = 30000;
  int tray_ms = 1500;
  // Every this many ms the device's channel line rises unasked (a disk the
  // BIOS uses, a CD-ROM's media change); 0 never.
  int interrupt_every_ms = 0;
  std::optional<std::array<uint8_t, 3>> upgrade_signature;  // default: the build's
  std::vector<LaserEntry> laser{LaserEntry{}};
  std::string state;  // empty: no state file; else the path (resolved against the file's folder)
  // The firmware at start: normal firmware of `revision`, or what the state
  // file kept (role and revision).
  bool service_firmware = false;
  // Unlisted files without the identity record leave it on service
  // firmware of the revision it had.
  std::vector<VendorFirmwareConfig> vendor_firmware;
  UnitAttention unit_attention = UnitAttention::none;
  std::vector<FaultConfig> faults;
};

struct MachineConfig {
  uint8_t master_mask = 0xB8;
  uint8_t slave_mask = 0x8F;
  uint8_t bios_disk_flag = 0x00;
  // The IRQ DOS's disk services wait for; -1: none (a host folder, a RAM disk).
  int dos_disk_irq = -1;
  // A file the program opens by this name reads as far as unreadable_from,
  // then fails, as on a medium with a bad spot; empty: every file reads.
  std::string unreadable_file;
  uint32_t unreadable_from = 0;
  std::vector<DriveConfig> drives;
  // The folder that relative paths (state files) are taken from.
  std::string folder = ".";
};

// Parses machine-file text; `name` is the file name used in messages.
// On a mistake returns nullopt and sets `error` to "FILE:LINE:COLUMN: what".
std::optional<MachineConfig> parse_machine_text(const std::string &text, const std::string &name, std::string &error);
std::optional<MachineConfig> load_machine_file(const std::string &path, std::string &error);

// The built-in PC: an ATA disk on primary master and one upgradable
// CD-R/RW drive on primary slave.
MachineConfig default_machine();

}  // namespace sim
