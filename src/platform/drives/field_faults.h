// Drive misbehaviours seen in the field, between the IDE cable and the rest
// of the PC: register answers altered as a misbehaving drive gives them,
// packet words that go nowhere, INTRQ edges held back, added or dropped,
// and (through two hooks in the drive) data blocks of odd or extra sizes.
// Selected like the machine file's other faults, or by PACKET command.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/drives/machine_file.h"
#include "platform/drives/trace.h"
#include "platform/host/clock.h"

namespace sim {

class IdeChannel;
class AtapiDevice;

class FieldFaults {
 public:
  FieldFaults(host::Clock &clock, Trace &trace);
  ~FieldFaults();
  FieldFaults(const FieldFaults &) = delete;
  FieldFaults &operator=(const FieldFaults &) = delete;

  // Every drive's field faults; `set_line` drives an IRQ line at the PIC
  // (channel 0: 14, channel 1: 15).
  void configure(const MachineConfig &config, IdeChannel *channels[2],
                 std::function<void(int channel, bool level)> set_line);

  // Port accesses on a channel: the channel's answer in, the cable's out.
  uint8_t read8(IdeChannel &c, uint16_t port, uint8_t value);
  void after_write8(IdeChannel &c, uint16_t port, uint8_t value);
  uint16_t read16(IdeChannel &c, uint16_t port, uint16_t value);
  // A word written to the data port, on its way to the channel (or nowhere).
  void write16(IdeChannel &c, uint16_t port, uint16_t value);
  // A channel's INTRQ on its way to the PIC.
  void irq(int channel, bool level);

  // Drive hooks: the size of the next data block (`first`: the command's
  // first), and how many bytes the drive moves after the command's count.
  uint32_t shape_block(int position, uint32_t n, uint32_t remaining, bool first);
  uint32_t extra_after_end(int position);
  // The bytes after which the drive ends the data-out phase, if it does.
  std::optional<uint32_t> data_out_cut(int position);

 private:
  struct Entry {
    FaultConfig fault;
    int seen = 0;
  };
  struct Drive {
    std::vector<Entry> entries;
    uint64_t packets_seen = 0;
    int packet_commands = 0;
    // Armed for the command now running.
    bool armed[16] = {};
    uint32_t value[16] = {};
    bool extra_given = false;
    // Lasting.
    bool floating = false;
    uint8_t float_value = 0xFF;
    bool answers_for_device1 = false;
    bool holds_edge = false;  // late_irq: the next rising edge waits
  };

  Drive &drive(int position) { return drives_[position & 3]; }
  AtapiDevice *atapi(IdeChannel &c, int slot);
  int selected_position(IdeChannel &c) const;
  // Matches a command packet the drive has taken since the last look.
  void sync(IdeChannel &c);
  void new_command(int position);
  void arm(int position, const Entry &e);
  bool armed(int position, FieldKind k) { return drive(position).armed[static_cast<int>(k)]; }
  // The line asserted for a while or until the next status read.
  void assert_line(int channel, host::Nanos hold);
  void release_line(int channel);
  void at(host::Nanos delay, std::function<void()> action);

  host::Clock &clock_;
  Trace &trace_;
  IdeChannel *channels_[2] = {nullptr, nullptr};
  std::function<void(int, bool)> set_line_;
  Drive drives_[4];
  bool forced_[2] = {false, false};  // a field fault holds the line high
  bool release_on_status_[2] = {false, false};
  bool any_ = false;
  std::vector<host::Clock::EventId> events_;
};

}  // namespace sim
