// The ATAPI PACKET protocol on top of the ATA register file: DEVICE RESET
// and its signature, the command packet, DRQ data blocks sized by the byte
// count, the interrupt reason, the status phase. The command set derives
// and reaches the host only through the phases offered here.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/drives/ide_device.h"

namespace sim {

class FieldFaults;

// Interrupt reason values (CoD bit 0, IO bit 1).
namespace reason {
constexpr uint8_t kDataFromHost = 0;
constexpr uint8_t kPacket = 1;
constexpr uint8_t kDataToHost = 2;
constexpr uint8_t kStatus = 3;
}  // namespace reason

struct Sense {
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
};

namespace sense {
constexpr Sense kNone{};
constexpr Sense kNotReadyTrayOpen{0x02, 0x3A, 0x02};
constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};
constexpr Sense kInvalidFieldInCdb{0x05, 0x24, 0x00};
constexpr Sense kInvalidFieldInParameters{0x05, 0x26, 0x00};
constexpr Sense kSequenceError{0x05, 0x2C, 0x00};
// UNIT ATTENTION: power on, reset; microcode has been changed.
constexpr Sense kPowerOnReset{0x06, 0x29, 0x00};
constexpr Sense kMicrocodeChanged{0x06, 0x3F, 0x01};
}  // namespace sense

// Fixed-format sense data (response code 70h, 10 additional bytes): the key
// in byte 2, ASC and ASCQ in bytes 12 and 13.
constexpr std::array<uint8_t, 18> fixed_format(const Sense &s) {
  std::array<uint8_t, 18> data{};
  data[0] = 0x70;
  data[2] = s.key;
  data[7] = 10;
  data[12] = s.asc;
  data[13] = s.ascq;
  return data;
}

// The error register a CHECK status shows for the drive's own refusals:
// the sense key in the high nibble.
constexpr uint8_t error_for(const Sense &s) { return static_cast<uint8_t>(s.key << 4); }

struct AtapiTimings {
  host::Nanos reset = 0;                        // DEVICE RESET to signature
  host::Nanos packet_ready = 2 * host::kMicro;  // PACKET command to DRQ for the packet
  host::Nanos decode = 20 * host::kMicro;       // packet to its first phase
  host::Nanos block_gap = 10 * host::kMicro;    // a DRQ block to the next phase
};

// How the command now running deviates from the protocol (a fault).
struct PhaseQuirks {
  bool no_interrupt = false;            // no INTRQ after the packet
  std::optional<uint8_t> reason;        // the first phase after the packet shows this
  std::optional<uint16_t> ask_bytes;    // the first data block announces this
  std::optional<uint8_t> status_error;  // the status phase fails with this error
};

enum class AtapiPhase { idle, packet_wait, packet, busy, data_in, data_out, hung };

class AtapiDevice : public IdeDevice {
 public:
  AtapiDevice(host::Clock &clock, Trace &trace, int position, const AtapiTimings &timings, bool packet_interrupt,
              uint32_t block_bytes);

  uint16_t read_data() override;
  void write_data(uint16_t value) override;

  AtapiPhase phase() const { return phase_; }
  // The limit the host gave with the PACKET command now running.
  uint16_t byte_count_limit() const { return limit_; }
  const std::array<uint8_t, 12> &last_packet() const { return packet_; }
  const Sense &last_sense() const { return sense_; }
  uint64_t packets() const { return packets_; }
  const char *kind() const override { return "atapi"; }
  // Misbehaviours seen in the field that shape the data blocks.
  void set_field_faults(FieldFaults *faults) { field_ = faults; }

 protected:
  // A complete command packet; the command layer answers through the
  // phases below. `quirks()` may be set first.
  virtual void packet_received(const std::array<uint8_t, 12> &packet) = 0;

  // Data to the host in DRQ blocks, then good status (or the quirk's error).
  void send_data(std::vector<uint8_t> data);
  // Takes `total` bytes from the host; `done` gets them and must end the
  // command (finish or fail).
  void receive_data(uint32_t total, std::function<void(std::vector<uint8_t> &)> done);
  // The status phase after `delay`: good, or CHECK with `error` and `sense`.
  // `effect` (if any) happens as the status phase begins.
  void finish(host::Nanos delay, std::function<void()> effect = nullptr);
  void fail(host::Nanos delay, uint8_t error, const Sense &sense);
  void fail(host::Nanos delay, const Sense &s) { fail(delay, error_for(s), s); }
  // BSY for good (until a reset).
  void hang();

  PhaseQuirks &quirks() { return quirks_; }
  uint32_t block_bytes() const { return block_bytes_; }

  void execute(uint8_t command) override;
  void begin_reset() override;
  void reset_done() override;

 private:
  void start_packet();
  void next_block();
  void advance_cursor();
  void raise_after_packet();
  // The interrupt reason of the next phase, with a quirk's first deviation.
  uint8_t phase_reason(uint8_t wanted);
  void status_phase(uint8_t error, const Sense &sense);

  AtapiTimings timings_;
  bool packet_interrupt_;
  uint32_t block_bytes_;
  AtapiPhase phase_ = AtapiPhase::idle;
  uint16_t limit_ = 0;
  std::array<uint8_t, 12> packet_{};
  int packet_bytes_ = 0;
  PhaseQuirks quirks_;
  Sense sense_;
  uint64_t packets_ = 0;
  FieldFaults *field_ = nullptr;

  // The PIO transfer: buffer, cursor, end of the current block, and what
  // to do when all of it has moved.
  std::vector<uint8_t> buffer_;
  uint32_t cursor_ = 0;
  uint32_t block_end_ = 0;
  uint32_t total_ = 0;
  bool first_block_ = true;
  std::function<void(std::vector<uint8_t> &)> on_received_;
};

}  // namespace sim
