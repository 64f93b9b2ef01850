/*
 * Carries one ATAPI packet command at a time through a simulated drive's registers, in virtual
 * time. execute calls run to send the packet and move the data; when the drive reports an error,
 * fetch_sense sends REQUEST SENSE through the same run. A timeout or a protocol break resets the
 * device and gives the result sense data built here. wait_until does the waiting by moving the
 * clock from one scheduled event to the next.
 */
#include "atapi_host_adapter.h"

#include "atapi_packet.h"

namespace sim {

namespace {

constexpr uint8_t kPacketCommand = 0xA0;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kSenseLength = 18;
constexpr uint16_t kLargestLimit = 0xFFFE;
constexpr Nanos kResetTimeout = 31 * kSecond;

// Fixed-format sense: byte 7 counts the bytes that follow it, so 8 + 10 makes the full 18.
std::array<uint8_t, 18> fixed_sense(uint8_t key, uint8_t asc, uint8_t ascq) {
  std::array<uint8_t, 18> s{};
  s[0] = 0x70;
  s[2] = key;
  s[7] = 10;
  s[12] = asc;
  s[13] = ascq;
  return s;
}

}  // namespace

// A condition that already holds costs no time. An event due exactly at the deadline still runs;
// with none left in time, the clock moves to the deadline and the wait fails without another test.
bool AtapiHostAdapter::wait_until(Nanos deadline, const std::function<bool()> &ready) {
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

AtapiHostAdapter::Step AtapiHostAdapter::run(const std::array<uint8_t, 12> &packet, DataDirection direction,
                                             uint8_t *buffer, uint32_t length, Nanos deadline,
                                             AdapterResult &result, uint8_t &error) {
  // The limit bounds one data block, not the whole transfer: a length of 0x12000 is announced as
  // 0xFFFE, and the loop below takes block after block.
  uint16_t limit = length > kLargestLimit ? kLargestLimit : static_cast<uint16_t>(length);
  device_.write(kRegError, 0);  // features: PIO, no overlap
  device_.write(kRegCylLow, static_cast<uint8_t>(limit));
  device_.write(kRegCylHigh, static_cast<uint8_t>(limit >> 8));
  device_.command(kPacketCommand);

  // The packet is asked for by DRQ; not every drive interrupts for it.
  uint8_t st = 0;
  auto settled = [&] {
    st = device_.alt_status();
    return !(st & status::kBsy) && (st & (status::kDrq | status::kErr));
  };
  if (!wait_until(deadline, settled)) return Step::timed_out;
  // Unlike alt_status, reading the status register acknowledges the interrupt, so one raised for
  // the packet phase is not taken for the next phase.
  st = device_.read(kRegStatus);
  if (st & status::kErr) {
    error = device_.read(kRegError);
    result.check = true;
    // ok means that the exchange came to its end; whether the command failed is in result.check.
    return Step::ok;
  }
  if ((device_.read(kRegSectorCount) & 0x03) != reason::kPacket) return Step::protocol;
  for (size_t i = 0; i < packet.size(); i += 2)
    device_.write_data(static_cast<uint16_t>(packet[i] | packet[i + 1] << 8));

  for (;;) {
    // Every later phase is announced by the interrupt.
    if (!wait_until(deadline, [&] { return !(device_.alt_status() & status::kBsy) && device_.pending(); }))
      return Step::timed_out;
    st = device_.read(kRegStatus);
    uint8_t why = device_.read(kRegSectorCount) & 0x03;
    if (!(st & status::kDrq)) {
      // The status phase: its interrupt reason is not looked at.
      if (st & status::kErr) {
        error = device_.read(kRegError);
        result.check = true;
      }
      return Step::ok;
    }
    uint16_t bytes = static_cast<uint16_t>(device_.read(kRegCylHigh) << 8 | device_.read(kRegCylLow));
    if (direction == DataDirection::none || bytes == 0) return Step::protocol;
    bool in = direction == DataDirection::from_device;
    if (why != (in ? reason::kDataToHost : reason::kDataFromHost)) return Step::protocol;
    // A read may overrun the buffer by kDrainBytes, which are taken from the drive and dropped. A
    // write gets no such room, as its extra bytes would come from past the buffer's end.
    uint32_t room = in ? length + kDrainBytes : length;
    if (result.moved + bytes > room) return Step::protocol;
    for (uint32_t i = 0; i < bytes; i += 2) {
      uint32_t at = result.moved + i;
      if (in) {
        uint16_t word = device_.read_data();
        if (at < length) buffer[at] = static_cast<uint8_t>(word);
        // An odd count ends in half a word: of 5 bytes, the third word gives only its low byte.
        if (at + 1 < length && i + 1 < bytes) buffer[at + 1] = static_cast<uint8_t>(word >> 8);
      } else {
        uint16_t word = buffer[at];
        if (i + 1 < bytes) word = static_cast<uint16_t>(word | buffer[at + 1] << 8);
        device_.write_data(word);
      }
    }
    // Dropped bytes count too, so a read can report more than length.
    result.moved += bytes;
  }
}

void AtapiHostAdapter::reset_device() {
  device_.soft_reset(true);
  device_.soft_reset(false);
  wait_until(clock_.now() + kResetTimeout, [&] { return !(device_.alt_status() & status::kBsy); });
}

// The error register's sense key stands in when REQUEST SENSE itself fails.
void AtapiHostAdapter::fetch_sense(uint8_t error, Nanos timeout, AdapterResult &result) {
  // The key is the upper four bits: error 0x64 gives key 6. It is set first, so that it remains if
  // the request below fails.
  result.sense = fixed_sense(static_cast<uint8_t>(error >> 4), 0, 0);
  std::array<uint8_t, 12> request{kRequestSense, 0, 0, 0, kSenseLength};
  std::array<uint8_t, 18> data{};
  // A separate result keeps the failed command's own byte count and end untouched.
  AdapterResult sense;
  uint8_t sense_error = 0;
  if (run(request, DataDirection::from_device, data.data(), kSenseLength, clock_.now() + timeout, sense,
          sense_error) != Step::ok) {
    reset_device();
    return;
  }
  // The sense key is in byte 2, so fewer than three bytes would not contain it.
  if (!sense.check && sense.moved >= 3) result.sense = data;
}

AdapterResult AtapiHostAdapter::execute(const std::array<uint8_t, 12> &packet, DataDirection direction,
                                        uint8_t *buffer, uint32_t length, Nanos timeout) {
  AdapterResult result;
  uint8_t error = 0;
  Step step = run(packet, direction, buffer, length, clock_.now() + timeout, result, error);
  if (step != Step::ok) {
    reset_device();
    result.end = step == Step::timed_out ? AdapterResult::End::timed_out : AdapterResult::End::protocol;
    result.check = true;
    result.sense = fixed_sense(0x0B, 0x00, 0x00);
    return result;
  }
  if (result.check) fetch_sense(error, timeout, result);
  return result;
}

}  // namespace sim
