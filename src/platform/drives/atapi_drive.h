// The CD-R/RW drive: the ATAPI command set (a table of commands) over the
// PACKET protocol, with the firmware, tray and laser behind it and the
// faults of its machine-file entry.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "platform/drives/atapi_device.h"
#include "platform/drives/atapi_firmware.h"
#include "platform/drives/fault_plan.h"
#include "platform/drives/machine_file.h"

namespace sim {

class AtapiDrive : public AtapiDevice {
 public:
  // Delays of the command set (the configured ones come from the machine file).
  static constexpr host::Nanos kQuickStatus = 100 * host::kMicro;  // a command with nothing to do
  static constexpr host::Nanos kBankCheck = 2 * host::kMilli;      // a bank taken and its sum checked

  AtapiDrive(host::Clock &clock, Trace &trace, const DriveConfig &config, std::array<uint8_t, 3> build_signature);
  ~AtapiDrive() override;

  const DriveConfig &config() const { return config_; }
  Firmware &firmware() { return firmware_; }
  const Firmware &firmware() const { return firmware_; }
  const Tray &tray() const { return tray_; }
  const Laser &laser() const { return laser_; }
  const FaultPlan &faults() const { return faults_; }
  // Which fault selector a packet answers to, if any.
  static std::optional<FaultCommand> selector_of(const std::array<uint8_t, 12> &packet);
  // The wire bank number of an upgrade page; none for any other command.
  static std::optional<uint8_t> bank_of(const std::array<uint8_t, 12> &packet);

  // The INQUIRY answer as the drive would send it in full (96 bytes).
  std::array<uint8_t, 96> inquiry_data() const;

 protected:
  void packet_received(const std::array<uint8_t, 12> &packet) override;
  void begin_reset() override;

 private:
  using Packet = std::array<uint8_t, 12>;
  struct Command {
    uint8_t opcode;
    const char *name;
    void (AtapiDrive::*run)(const Packet &);
  };
  static const Command kCommands[];

  bool apply_fault(const FaultConfig &fault);
  // The drive has restarted for `cause`: the UNIT ATTENTION conditions its
  // entry asks for replace any not yet reported.
  void restarted(const Sense &cause);
  // Reports the next condition to a command that is not INQUIRY or REQUEST
  // SENSE, which is then not carried out; returns whether it did.
  bool report_attention(const Packet &p);

  void test_unit_ready(const Packet &p);
  void request_sense(const Packet &p);
  void inquiry(const Packet &p);
  void start_stop_unit(const Packet &p);
  void mode_select(const Packet &p);
  void mode_sense(const Packet &p);
  void laser_command(const Packet &p);
  void upgrade_bank_received(uint8_t bank, uint16_t sum, std::vector<uint8_t> &data);

  DriveConfig config_;
  Firmware firmware_;
  Tray tray_;
  Laser laser_;
  FaultPlan faults_;
  Sense sense_at_packet_;
  std::vector<Sense> attention_;  // UNIT ATTENTION conditions not yet reported, in order
  // The tray moves on its own: a reset during a movement does not stop it.
  host::Clock::EventId tray_event_ = 0;
};

}  // namespace sim
