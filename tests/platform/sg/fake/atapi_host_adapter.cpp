/*
 * Carries 12-byte ATAPI packets to a simulated drive through its IDE registers, as a kernel's host
 * adapter would. execute() has run() do one PIO exchange; a time-out or a breach of the protocol
 * ends in a reset and made-up sense, while an error the drive reports leads to fetch_sense(),
 * which uses run() again. All waiting is in simulated time, with wait_until() moving the shared
 * clock from event to event.
 */
#include "platform/sg/fake/atapi_host_adapter.h"

#include "platform/drives/atapi_device.h"
#include "platform/drives/ide_device.h"
#include "platform/sim/hardware.h"

namespace sim {

namespace {

constexpr uint8_t kPacketCommand = 0xA0;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kSenseLength = 18;
constexpr uint16_t kLargestLimit = 0xFFFE;
constexpr host::Nanos kResetTimeout = 31 * host::kSecond;
constexpr uint8_t kDevBit = 0x10;
constexpr uint8_t kSrst = 0x04;
constexpr uint8_t kControl = 0x08;  // interrupts on (nIEN clear)

}  // namespace

// The lowest bit of position picks the device and the rest the channel: 3 is device 1 on channel
// 1. The control register lies 0x206 above the base, so 0x1F0 gives 0x3F6.
AtapiHostAdapter::AtapiHostAdapter(host::Clock &clock, Hardware &hw, int position)
    : clock_(clock),
      hw_(hw),
      position_(position),
      base_(hw.channel(position >> 1).base()),
      control_(static_cast<uint16_t>(base_ + 0x206)) {}

// Each access selects the adapter's device first, as the channel is shared.
void AtapiHostAdapter::select() {
  hw_.write8(static_cast<uint16_t>(base_ + kRegDevice), static_cast<uint8_t>(0xA0 | ((position_ & 1) ? kDevBit : 0)));
}

uint8_t AtapiHostAdapter::read(int reg) {
  select();
  return hw_.read8(static_cast<uint16_t>(base_ + reg));
}

void AtapiHostAdapter::write(int reg, uint8_t value) {
  select();
  hw_.write8(static_cast<uint16_t>(base_ + reg), value);
}

// Unlike the status register, this one can be read without clearing a pending interrupt, so the
// waits can poll it.
uint8_t AtapiHostAdapter::alt_status() {
  select();
  return hw_.read8(control_);
}

bool AtapiHostAdapter::interrupt() const { return hw_.channel(position_ >> 1).intrq(); }

// The condition is tested before time moves, and an event exactly at the deadline still counts.
// With no event left in time, the clock ends at the deadline.
bool AtapiHostAdapter::wait_until(host::Nanos deadline, const std::function<bool()> &ready) {
  while (!ready()) {
    auto next = clock_.next_event_at();
    if (!next || *next > deadline) {
      clock_.advance_to(deadline);
      return false;
    }
    clock_.advance_to(*next);
  }
  return true;
}

// Step::ok means the exchange ran to its end, not that the command succeeded: a drive's error sets
// result.check and error. After the other steps the caller must reset the device.
AtapiHostAdapter::Step AtapiHostAdapter::run(const std::array<uint8_t, 12> &packet, DataDirection direction,
                                             uint8_t *buffer, uint32_t length, host::Nanos deadline,
                                             AdapterResult &result, uint8_t &error) {
  // The limit is for one data block, not the whole transfer; a longer one takes several rounds of
  // the loop below. A length of 65536 is capped to 0xFFFE, which fits the two byte registers and
  // is even.
  uint16_t limit = length > kLargestLimit ? kLargestLimit : static_cast<uint16_t>(length);
  write(kRegError, 0);  // features: PIO, no overlap
  write(kRegCylLow, static_cast<uint8_t>(limit));
  write(kRegCylHigh, static_cast<uint8_t>(limit >> 8));
  write(kRegStatus, kPacketCommand);

  // The packet is asked for by DRQ; not every drive interrupts for it.
  uint8_t st = 0;
  auto settled = [&] {
    st = alt_status();
    return !(st & status::kBsy) && (st & (status::kDrq | status::kErr));
  };
  if (!wait_until(deadline, settled)) return Step::timed_out;
  // Reading the status register clears a pending interrupt, so one raised for the packet phase is
  // not taken for the next phase.
  st = read(kRegStatus);
  // A drive that asks for the packet while it reports an error breaks the
  // protocol, as libata sees it.
  if ((st & status::kErr) && (st & status::kDrq)) return Step::protocol;
  if (st & status::kErr) {
    error = read(kRegError);
    result.check = true;
    return Step::ok;
  }
  if ((read(kRegSectorCount) & 0x03) != reason::kPacket) return Step::protocol;
  // Six words, low byte first.
  for (size_t i = 0; i < packet.size(); i += 2)
    hw_.write16(base_, static_cast<uint16_t>(packet[i] | packet[i + 1] << 8));

  for (;;) {
    // Every later phase is announced by the interrupt.
    if (!wait_until(deadline, [&] { return !(alt_status() & status::kBsy) && interrupt(); })) return Step::timed_out;
    st = read(kRegStatus);
    uint8_t why = read(kRegSectorCount) & 0x03;
    if (!(st & status::kDrq)) {
      // The status phase: its interrupt reason is not looked at.
      if (st & status::kErr) {
        error = read(kRegError);
        result.check = true;
      }
      return Step::ok;
    }
    // Data asked for along with an error: libata stops and resets.
    if (st & status::kErr) return Step::protocol;
    uint16_t bytes = static_cast<uint16_t>(read(kRegCylHigh) << 8 | read(kRegCylLow));
    if (direction == DataDirection::none || bytes == 0) return Step::protocol;
    bool in = direction == DataDirection::from_device;
    if (why != (in ? reason::kDataToHost : reason::kDataFromHost)) return Step::protocol;
    // A drive may send up to kDrainBytes more than was asked for; the surplus is read and dropped.
    // Towards the drive there is nothing beyond length to send.
    uint32_t room = in ? length + kDrainBytes : length;
    if (result.moved + bytes > room) return Step::protocol;
    // The data port moves whole words, so a block of 5 bytes takes three, and the high byte of the
    // last is ignored.
    for (uint32_t i = 0; i < bytes; i += 2) {
      uint32_t at = result.moved + i;
      if (in) {
        uint16_t word = hw_.read16(base_);
        if (at < length) buffer[at] = static_cast<uint8_t>(word);
        if (at + 1 < length && i + 1 < bytes) buffer[at + 1] = static_cast<uint8_t>(word >> 8);
      } else {
        uint16_t word = buffer[at];
        if (i + 1 < bytes) word = static_cast<uint16_t>(word | buffer[at + 1] << 8);
        hw_.write16(base_, word);
      }
    }
    // Includes drained bytes, so it can exceed length on a read.
    result.moved += bytes;
  }
}

// The software reset reaches both devices on the channel. The outcome of the wait is not reported.
void AtapiHostAdapter::reset_device() {
  hw_.write8(control_, kControl | kSrst);
  hw_.write8(control_, kControl);
  wait_until(clock_.now() + kResetTimeout, [&] { return !(alt_status() & status::kBsy); });
}

// The error register's sense key stands in when REQUEST SENSE itself fails.
void AtapiHostAdapter::fetch_sense(uint8_t error, host::Nanos timeout, AdapterResult &result) {
  result.sense = fixed_format({static_cast<uint8_t>(error >> 4), 0, 0});
  std::array<uint8_t, 12> request{kRequestSense, 0, 0, 0, kSenseLength};
  std::array<uint8_t, 18> data{};
  // Kept apart from result, so the bytes moved by the failed command are not overwritten.
  AdapterResult sense;
  uint8_t sense_error = 0;
  if (run(request, DataDirection::from_device, data.data(), kSenseLength, clock_.now() + timeout, sense, sense_error) !=
      Step::ok) {
    reset_device();
    return;
  }
  if (!sense.check && sense.moved >= 3) result.sense = data;
}

AdapterResult AtapiHostAdapter::execute(const std::array<uint8_t, 12> &packet, DataDirection direction, uint8_t *buffer,
                                        uint32_t length, host::Nanos timeout) {
  AdapterResult result;
  uint8_t error = 0;
  Step step = run(packet, direction, buffer, length, clock_.now() + timeout, result, error);
  if (step != Step::ok) {
    reset_device();
    result.end = step == Step::timed_out ? AdapterResult::End::timed_out : AdapterResult::End::protocol;
    // A failed exchange also sets check, so callers find sense in both cases; end tells them
    // apart.
    result.check = true;
    result.sense = fixed_format({0x0B, 0x00, 0x00});
    return result;
  }
  if (result.check) fetch_sense(error, timeout, result);
  return result;
}

}  // namespace sim
