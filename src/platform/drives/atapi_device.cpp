/*
 * Runs a PACKET command as a chain of phases on the simulated clock: command, twelve packet bytes,
 * data blocks if there are any, then status. Between phases the drive shows busy while the next
 * step waits on the schedule, and the host's word reads and writes move the data along through
 * advance_cursor. A derived class gets the packet in packet_received and answers with send_data,
 * receive_data, finish, fail or hang; without an answer the drive stays busy. Both data directions
 * share buffer_ and its cursor, and a set on_received_ marks data from the host.
 */
#include "platform/drives/atapi_device.h"

#include "platform/drives/byte_count.h"
#include "platform/drives/field_faults.h"

namespace sim {

namespace {
constexpr uint8_t kPacketCommand = 0xA0;
constexpr uint8_t kReady = status::kDrdy | status::kDsc;
}  // namespace

AtapiDevice::AtapiDevice(host::Clock &clock, Trace &trace, int position, const AtapiTimings &timings,
                         bool packet_interrupt, uint32_t block_bytes)
    : IdeDevice(clock, trace, position),
      timings_(timings),
      packet_interrupt_(packet_interrupt),
      block_bytes_(block_bytes) {
  // At power-on the reset is done.
  reset_done();
}

void AtapiDevice::execute(uint8_t command) {
  switch (command) {
    case kDeviceResetCommand:
      // A phase still scheduled for the interrupted command would otherwise fire after the reset
      // and overwrite the signature.
      cancel_scheduled();
      begin_reset();
      return;
    case kPacketCommand:
      if (features() & 0x01) {  // DMA: no DMA transfer was ever set up
        if (trace_.on()) trace_.line("dev%d packet command with DMA aborted", position());
        abort_command();
        return;
      }
      start_packet();
      return;
    default:
      // ATA commands: aborted, the signature stays in place.
      abort_command();
  }
}

void AtapiDevice::begin_reset() {
  phase_ = AtapiPhase::busy;
  buffer_.clear();
  on_received_ = nullptr;
  quirks_ = {};
  if (timings_.reset <= 0) {
    reset_done();
    if (trace_.on()) trace_.line("dev%d reset done", position());
    return;
  }
  // While the reset runs the byte count reads 0, so a host that polls for the signature cannot
  // take an old one for the new.
  regs_.status = status::kBsy;
  regs_.set_byte_count(0);
  schedule(timings_.reset, [this] {
    reset_done();
    if (trace_.on()) trace_.line("dev%d reset done", position());
  });
}

void AtapiDevice::reset_done() {
  phase_ = AtapiPhase::idle;
  regs_.error = 0x01;
  regs_.sector_count = 0x01;
  regs_.sector = 0x01;
  // The ATAPI signature: 14h in the low byte count register and EBh in the high one, by which a
  // host tells a packet device from an ATA disk.
  regs_.set_byte_count(0xEB14);
  regs_.status = 0x00;
}

void AtapiDevice::start_packet() {
  // Kept now because next_block writes each block's size into the same registers.
  limit_ = regs_.byte_count();
  quirks_ = {};
  packet_bytes_ = 0;
  buffer_.clear();
  on_received_ = nullptr;
  phase_ = AtapiPhase::packet_wait;
  regs_.status = status::kBsy;
  if (trace_.on()) trace_.line("dev%d packet command, limit %u", position(), limit_);
  schedule(timings_.packet_ready, [this] {
    phase_ = AtapiPhase::packet;
    regs_.set_interrupt_reason(reason::kPacket);
    regs_.status = kReady | status::kDrq;
    // Drives differ in whether they interrupt when ready for the packet; a host of one that does
    // not has to poll for DRQ.
    if (packet_interrupt_) raise_interrupt();
  });
}

// One word of the current block has moved; at the block's end the drive goes
// busy and, after the gap between blocks, asks for the next one or ends.
void AtapiDevice::advance_cursor() {
  cursor_ += 2;
  if (cursor_ < block_end_) return;
  // A block of 5 bytes takes three words, which leaves the cursor at 6; it goes back to 5 so that
  // the next block starts on the right byte.
  cursor_ = block_end_;
  phase_ = AtapiPhase::busy;
  regs_.status = status::kBsy;
  clear_interrupt();
  schedule(timings_.block_gap, [this] { next_block(); });
}

uint16_t AtapiDevice::read_data() {
  if (phase_ != AtapiPhase::data_in) return IdeDevice::read_data();
  uint16_t value = buffer_[cursor_];
  // The last word of an odd block has a zero high byte.
  if (cursor_ + 1 < block_end_) value = static_cast<uint16_t>(value | buffer_[cursor_ + 1] << 8);
  advance_cursor();
  return value;
}

void AtapiDevice::write_data(uint16_t value) {
  if (phase_ == AtapiPhase::packet) {
    // Words arrive low byte first: 0x0012 as the first word gives opcode 12h in byte 0 and 00h in
    // byte 1.
    packet_[static_cast<size_t>(packet_bytes_)] = static_cast<uint8_t>(value);
    packet_[static_cast<size_t>(packet_bytes_) + 1] = static_cast<uint8_t>(value >> 8);
    packet_bytes_ += 2;
    if (packet_bytes_ < 12) return;
    phase_ = AtapiPhase::busy;
    regs_.status = status::kBsy;
    // Going busy withdraws the interrupt of the phase just ended, so the
    // next phase always gives a fresh edge.
    clear_interrupt();
    ++packets_;
    if (trace_.on())
      trace_.line("dev%d packet %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X", position(), packet_[0],
                  packet_[1], packet_[2], packet_[3], packet_[4], packet_[5], packet_[6], packet_[7], packet_[8],
                  packet_[9], packet_[10], packet_[11]);
    schedule(timings_.decode, [this] { packet_received(packet_); });
    return;
  }
  if (phase_ != AtapiPhase::data_out) {
    IdeDevice::write_data(value);
    return;
  }
  buffer_[cursor_] = static_cast<uint8_t>(value);
  if (cursor_ + 1 < block_end_) buffer_[cursor_ + 1] = static_cast<uint8_t>(value >> 8);
  advance_cursor();
}

void AtapiDevice::send_data(std::vector<uint8_t> data) {
  buffer_ = std::move(data);
  total_ = static_cast<uint32_t>(buffer_.size());
  cursor_ = 0;
  first_block_ = true;
  on_received_ = nullptr;
  phase_ = AtapiPhase::data_in;
  next_block();
}

// With a `total` of 0 and no quirk or field fault, no block is offered and `done` runs at once
// with an empty buffer.
void AtapiDevice::receive_data(uint32_t total, std::function<void(std::vector<uint8_t> &)> done) {
  buffer_.assign(total, 0);
  total_ = total;
  cursor_ = 0;
  first_block_ = true;
  on_received_ = std::move(done);
  phase_ = AtapiPhase::data_out;
  next_block();
}

// Called with the phase set to data_in or data_out (or busy between blocks,
// the direction kept by on_received_).
void AtapiDevice::next_block() {
  // The phase is busy between blocks and cannot tell the direction, so on_received_ must stay set
  // until the last block has moved.
  bool to_host = !on_received_;
  uint32_t remaining = total_ - cursor_;
  if (remaining == 0 && field_) {
    if (uint32_t extra = field_->extra_after_end(position())) {
      total_ += extra;
      buffer_.resize(total_, 0);
      remaining = extra;
    }
  }
  // A drive that takes only part of the count and ends with good status.
  std::optional<uint32_t> cut;
  if (!to_host && field_) cut = field_->data_out_cut(position());
  if (cut && remaining > 0 && cursor_ >= *cut) {
    if (trace_.on()) trace_.line("dev%d data out ends after %u of %u bytes", position(), cursor_, total_);
    on_received_ = nullptr;
    status_phase(0, sense::kNone);
    return;
  }
  uint32_t n = 0;
  if (first_block_ && quirks_.ask_bytes) {
    n = *quirks_.ask_bytes;
    // Asking for more than there is pads with zeros: an 18-byte reply with ask_bytes 64 becomes
    // one block of 64. With ask_bytes 8, the other 10 bytes follow in ordinary blocks.
    if (cursor_ + n > total_) {
      total_ = cursor_ + n;
      buffer_.resize(total_, 0);
    }
  } else if (remaining == 0) {
    if (trace_.on()) trace_.line("dev%d data phase done, %u bytes", position(), total_);
    if (to_host) {
      status_phase(0, sense::kNone);
    } else {
      phase_ = AtapiPhase::busy;
      regs_.status = status::kBsy;
      // Moved to a local and the member cleared before the call, as a moved-from std::function has
      // no defined content and a leftover one would turn the next transfer's direction.
      auto done = std::move(on_received_);
      on_received_ = nullptr;
      done(buffer_);
    }
    return;
  } else {
    n = drq_block_bytes(limit_, block_bytes_, remaining);
    if (field_) n = field_->shape_block(position(), n, remaining, first_block_);
    // Cannot wrap: a cursor at or past the cut has already ended the command above.
    if (cut && n > *cut - cursor_) n = *cut - cursor_;
    if (n == 0) {  // a limit the drive cannot use
      if (trace_.on()) trace_.line("dev%d byte count limit %u refused", position(), limit_);
      on_received_ = nullptr;
      status_phase(error_for(sense::kInvalidFieldInCdb), sense::kInvalidFieldInCdb);
      return;
    }
  }
  first_block_ = false;
  block_end_ = cursor_ + n;
  regs_.set_byte_count(static_cast<uint16_t>(n));
  regs_.set_interrupt_reason(phase_reason(to_host ? reason::kDataToHost : reason::kDataFromHost));
  regs_.status = kReady | status::kDrq;
  phase_ = to_host ? AtapiPhase::data_in : AtapiPhase::data_out;
  if (trace_.on())
    trace_.line("dev%d data %s block %u bytes (%u of %u)", position(), to_host ? "in" : "out", n, block_end_, total_);
  raise_after_packet();
}

void AtapiDevice::finish(host::Nanos delay, std::function<void()> effect) {
  phase_ = AtapiPhase::busy;
  regs_.status = status::kBsy;
  // The effect comes before the status registers change, so a host that sees the status also sees
  // the new state. A status_error quirk still turns the result into a failure, with the effect
  // done.
  schedule(delay, [this, effect = std::move(effect)] {
    if (effect) effect();
    status_phase(0, sense::kNone);
  });
}

void AtapiDevice::fail(host::Nanos delay, uint8_t error, const Sense &s) {
  phase_ = AtapiPhase::busy;
  regs_.status = status::kBsy;
  schedule(delay, [this, error, s] { status_phase(error, s); });
}

void AtapiDevice::hang() {
  // Nothing is scheduled here, so no later step of this command lifts BSY.
  phase_ = AtapiPhase::hung;
  regs_.status = status::kBsy;
  if (trace_.on()) trace_.line("dev%d hangs busy", position());
}

void AtapiDevice::raise_after_packet() {
  if (!quirks_.no_interrupt) raise_interrupt();
}

uint8_t AtapiDevice::phase_reason(uint8_t wanted) {
  if (!quirks_.reason) return wanted;
  uint8_t shown = *quirks_.reason;
  // Used up by the first phase that shows it; the phases after it give their proper reason again.
  quirks_.reason.reset();
  return shown;
}

// Every command that ends passes here, and sense_ is what a later REQUEST SENSE reports. A
// status_error quirk replaces the caller's result, its high nibble becoming the sense key: 0x54
// gives key 5 with ASC and ASCQ 0.
void AtapiDevice::status_phase(uint8_t error, const Sense &s) {
  if (quirks_.status_error) {
    error = *quirks_.status_error;
    sense_ = Sense{static_cast<uint8_t>(error >> 4), 0, 0};
  } else {
    sense_ = s;
  }
  phase_ = AtapiPhase::idle;
  buffer_.clear();
  regs_.set_interrupt_reason(phase_reason(reason::kStatus));
  regs_.error = error;
  regs_.status = error ? (kReady | status::kErr) : kReady;
  if (trace_.on()) trace_.line("dev%d status %02X error %02X", position(), regs_.status, error);
  raise_after_packet();
}

}  // namespace sim
