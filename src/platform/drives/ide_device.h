// The generic ATA register file of one device: the task-file registers,
// status and error, BSY timing on the virtual clock, resets, the pending
// interrupt. Device kinds (ATA disk, mute device, ATAPI drive) derive.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/drives/trace.h"
#include "platform/host/clock.h"

namespace sim {

// Task-file register numbers: the offset from the channel's base port.
enum AtaReg : int {
  kRegData = 0,
  kRegError = 1,        // read: error; write: features
  kRegSectorCount = 2,  // ATAPI: interrupt reason
  kRegSector = 3,
  kRegCylLow = 4,   // ATAPI: byte count low
  kRegCylHigh = 5,  // ATAPI: byte count high
  kRegDevice = 6,
  kRegStatus = 7,  // read: status; write: command
};

namespace status {
constexpr uint8_t kBsy = 0x80;
constexpr uint8_t kDrdy = 0x40;
constexpr uint8_t kDsc = 0x10;
constexpr uint8_t kDrq = 0x08;
constexpr uint8_t kErr = 0x01;  // CHECK for ATAPI
}  // namespace status

constexpr uint8_t kErrorAbort = 0x04;
constexpr uint8_t kDeviceResetCommand = 0x08;

struct TaskFile {
  uint8_t error = 0;
  uint8_t features = 0;
  uint8_t sector_count = 0;
  uint8_t sector = 0;
  uint8_t cyl_low = 0;
  uint8_t cyl_high = 0;
  uint8_t device = 0;
  uint8_t status = 0;

  // ATAPI aliases: the sector count register is the interrupt reason (CoD
  // bit 0, IO bit 1), the cylinder registers are the byte count.
  uint8_t interrupt_reason() const { return sector_count; }
  void set_interrupt_reason(uint8_t reason) { sector_count = reason; }
  uint16_t byte_count() const { return static_cast<uint16_t>(cyl_high << 8 | cyl_low); }
  void set_byte_count(uint16_t count) {
    cyl_low = static_cast<uint8_t>(count);
    cyl_high = static_cast<uint8_t>(count >> 8);
  }

  // What a read of register `reg` (1-7, kRegError to kRegStatus) returns,
  // without its side effects; 0xFF for any other.
  uint8_t read(int reg) const;
};

// Accesses a device ignored because the protocol did not allow them.
struct IgnoredAccesses {
  uint64_t data_reads = 0;  // no DRQ, or DRQ for the other direction
  uint64_t data_writes = 0;
  uint64_t register_writes = 0;  // while BSY
};

class IdeDevice {
 public:
  IdeDevice(host::Clock &clock, Trace &trace, int position);
  virtual ~IdeDevice();
  IdeDevice(const IdeDevice &) = delete;
  IdeDevice &operator=(const IdeDevice &) = delete;

  // Register access from the channel; reg is 1 to 7. Reading the status
  // register clears the pending interrupt. While BSY every register reads
  // as the status.
  uint8_t read(int reg);
  uint8_t alt_status() const { return regs_.status; }
  void write(int reg, uint8_t value);
  // The command register, for the selected device only.
  void command(uint8_t value);
  virtual uint16_t read_data();
  virtual void write_data(uint16_t value);
  // SRST of the device-control register: asserted, then released.
  void soft_reset(bool asserted);

  bool pending() const { return pending_; }
  // Called whenever pending() changes, and after each scheduled event; the
  // channel recomputes INTRQ.
  void on_pending_change(std::function<void()> listener) { listener_ = std::move(listener); }

  const TaskFile &regs() const { return regs_; }
  // What the Features register holds for the next command.
  uint8_t features() const { return shared_error_latch_ ? regs_.error : regs_.features; }
  int position() const { return position_; }
  const IgnoredAccesses &ignored() const { return ignored_; }
  uint64_t commands() const { return commands_; }
  virtual const char *kind() const = 0;

 protected:
  // A command written to the selected device (not BSY unless it is DEVICE RESET).
  virtual void execute(uint8_t command);
  // The signature and state a reset leaves; `hard` for power-on.
  virtual void reset_done() = 0;
  // What a reset starts; the default finishes it at once.
  virtual void begin_reset();
  // Commands refused by the register file: ERR, ABRT, interrupt.
  void abort_command();
  // Features and the error register as one latch: a Features write is what
  // the error register reads next, and every error code is the Features
  // the next command meets.
  void share_error_latch() { shared_error_latch_ = true; }

  void raise_interrupt();
  void clear_interrupt();
  // Cancels the device's scheduled event, if any, then schedules one.
  void schedule(host::Nanos delay, std::function<void()> action);
  void cancel_scheduled();
  bool busy() const { return regs_.status & status::kBsy; }

  host::Clock &clock_;
  Trace &trace_;
  TaskFile regs_;
  IgnoredAccesses ignored_;

 private:
  int position_;
  bool pending_ = false;
  bool in_srst_ = false;
  bool shared_error_latch_ = false;
  uint64_t commands_ = 0;
  std::function<void()> listener_;
  host::Clock::EventId event_ = 0;
};

// An ATA hard disk as far as a search for ATAPI drives meets it: it aborts
// DEVICE RESET at once, and every other command (PACKET among them) after
// the moment it takes to decode it, and keeps the ATA signature.
class AtaDisk : public IdeDevice {
 public:
  static constexpr host::Nanos kDecode = 20 * host::kMicro;

  AtaDisk(host::Clock &clock, Trace &trace, int position);
  const char *kind() const override { return "ata"; }

 protected:
  void execute(uint8_t command) override;
  void reset_done() override;
};

// A device that never finishes its reset: BSY forever.
class MuteDevice : public IdeDevice {
 public:
  MuteDevice(host::Clock &clock, Trace &trace, int position);
  const char *kind() const override { return "mute"; }

 protected:
  void execute(uint8_t command) override;
  void reset_done() override;
};

}  // namespace sim
