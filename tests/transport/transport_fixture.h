// Shared pieces of the transport tests: a drive whose answers a test
// scripts at the register level, the selection of a position as the system
// does it, and the trace read as lines.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/feedback.h"
#include "platform/drives/atapi_device.h"
#include "platform/host/console.h"
#include "platform/host/screen.h"
#include "platform/sim/hardware.h"
#include "support/support.h"
#include "transport/interrupt_capture.h"
#include "transport/packet_engine.h"
#include "transport/registers.h"

namespace transport_test {

// An ATAPI device that does what the test says with each PACKET command and
// each command packet; by default it answers every packet with good status.
class ScriptedDrive : public sim::AtapiDevice {
 public:
  using Packet = std::array<uint8_t, 12>;

  ScriptedDrive(support::TestPc &pc, int position, uint32_t block_bytes, bool packet_interrupt)
      : sim::AtapiDevice(pc.clock(), pc.hw().trace(), position, sim::AtapiTimings{}, packet_interrupt, block_bytes) {}

  // Replaces the protocol's reaction to the PACKET command (0xA0).
  std::function<void(ScriptedDrive &)> on_packet_command;
  // What the drive does with a complete command packet.
  std::function<void(ScriptedDrive &, const Packet &)> on_packet;
  std::vector<uint8_t> received;
  host::Nanos received_at = 0;  // when the last byte came

  void answer(std::vector<uint8_t> data) { send_data(std::move(data)); }
  // Takes `total` bytes, then good status after `status_after`.
  void take(uint32_t total, host::Nanos status_after) {
    receive_data(total, [this, status_after](std::vector<uint8_t> &data) {
      received = data;
      received_at = clock_.now();
      finish(status_after);
    });
  }
  void good(host::Nanos after) { finish(after); }
  void bad(host::Nanos after, uint8_t error) { fail(after, error, sim::Sense{static_cast<uint8_t>(error >> 4), 0, 0}); }
  void later(host::Nanos after, std::function<void()> action) { schedule(after, std::move(action)); }
  // Register-level control for answers the protocol would never give.
  sim::TaskFile &task_file() { return regs_; }
  void interrupt() { raise_interrupt(); }

 protected:
  void execute(uint8_t command) override {
    if (command == 0xA0 && on_packet_command) {
      on_packet_command(*this);
      return;
    }
    sim::AtapiDevice::execute(command);
  }
  void packet_received(const Packet &packet) override {
    if (on_packet)
      on_packet(*this, packet);
    else
      finish(20 * host::kMicro);
  }
};

// Puts a scripted drive at a position (replacing what the machine has).
inline ScriptedDrive &install(support::TestPc &pc, int position, uint32_t block_bytes = 40960,
                              bool packet_interrupt = true) {
  auto drive = std::make_unique<ScriptedDrive>(pc, position, block_bytes, packet_interrupt);
  ScriptedDrive &ref = *drive;
  pc.hw().channel(position >> 1).attach(position & 1, std::move(drive));
  return ref;
}

// The selection of a position as the upgrade procedure makes it, with the
// masks saved and the channel's vector taken over.
inline void select_position(int position) {
  static const uint16_t base[2] = {0x1F0, 0x170};
  set_all_port_value(base[position >> 1]);
  drive_sel = (position & 1) ? 0xB0 : 0xA0;
}

inline void take_over(int position) {
  save_org_mask();
  select_position(position);
  trap_irq();
}

// The trace without its time stamps, one entry a line.
inline std::vector<std::string> trace_lines(const support::TestPc &pc) {
  std::vector<std::string> lines;
  std::istringstream in(pc.trace());
  std::string line;
  while (std::getline(in, line)) {
    size_t stamp = line.find_first_not_of(' ');
    size_t blank = stamp == std::string::npos ? stamp : line.find(' ', stamp);
    lines.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
  }
  return lines;
}

// Records every spinner character written at the anchor, with its time
// and row. It takes the screen's observer place, so the transcript misses
// what follows; tests that use it read the screen instead.
class SpinnerWatch : public host::ScreenObserver {
 public:
  explicit SpinnerWatch(support::TestPc &pc) : pc_(pc) { pc.console().screen().set_observer(this); }
  ~SpinnerWatch() override { pc_.console().screen().set_observer(nullptr); }
  const std::vector<host::Nanos> &steps() const { return steps_; }
  // Spinner characters shown on a screen row, the anchor's first included.
  int steps_on_row(int row) const {
    int n = 0;
    for (int r : rows_) n += r == row;
    return n;
  }

  void cell_written(int row, int column) override {
    uint8_t ch = pc_.console().screen().at(row, column).ch;
    bool spinner = ch == '\\' || ch == '|' || ch == '/' || ch == '-';
    if (!spinner || row != ypos || column != xpos + 1) return;
    steps_.push_back(pc_.clock().now());
    rows_.push_back(row);
  }
  void leaving_row(int) override {}
  void scrolling() override {}
  void clearing() override {}

 private:
  support::TestPc &pc_;
  std::vector<host::Nanos> steps_;
  std::vector<int> rows_;
};

// Gives everything back and checks the PC is as found.
inline void give_back(support::TestPc &pc) {
  restore_all_irq();
  std::ostringstream errors;
  EXPECT_TRUE(pc.hw().check_left_as_found(errors)) << errors.str();
}

}  // namespace transport_test
