// The IDE channels' interrupt lines around a DOS call. Between its waits the
// program keeps a channel's line masked at the 8259; a BIOS whose disk
// services wait for that interrupt (DOS's own disk on the drive's channel,
// the most common PC) would time out in a DOS call made then. So for the
// length of every DOS file call the lines take the state found when the
// program started, and the program's own state comes back after it. The
// program's interrupt gate is closed during the call: a drive interrupt
// that comes then goes on to the vector's previous owner.
//
// Freestanding, for every target that makes DOS calls: Ports is anything
// with in8(port) and out8(port, value).
#pragma once
#include <stdint.h>

namespace common {

constexpr uint16_t kMasterMaskPort = 0x21;
constexpr uint16_t kSlaveMaskPort = 0xA1;
// IRQ 14 and 15 on the slave, and the master's line 2 that carries them.
constexpr uint8_t kChannelLinesSlave = 0xC0;
constexpr uint8_t kChannelLinesMaster = 0x04;

struct Masks {
  uint8_t master;
  uint8_t slave;
};

// `now` with the channels' lines as in `from`; every other line as in `now`.
constexpr Masks with_channel_lines(Masks now, Masks from) {
  return Masks{static_cast<uint8_t>((now.master & ~kChannelLinesMaster) | (from.master & kChannelLinesMaster)),
               static_cast<uint8_t>((now.slave & ~kChannelLinesSlave) | (from.slave & kChannelLinesSlave))};
}

template <typename Ports>
class DosCallMasks {
 public:
  DosCallMasks(Ports ports, Masks found) : ports_(ports), held_(read()) {
    change(held_, with_channel_lines(held_, found));
  }
  // Only the channels' lines go back: anything else changed during the
  // call (a resident program's own line) stays.
  ~DosCallMasks() {
    Masks now = read();
    change(now, with_channel_lines(now, held_));
  }
  DosCallMasks(const DosCallMasks &) = delete;
  DosCallMasks &operator=(const DosCallMasks &) = delete;

 private:
  Masks read() { return Masks{ports_.in8(kMasterMaskPort), ports_.in8(kSlaveMaskPort)}; }
  // A mask already right is not written again.
  void change(Masks from, Masks to) {
    if (to.master != from.master) ports_.out8(kMasterMaskPort, to.master);
    if (to.slave != from.slave) ports_.out8(kSlaveMaskPort, to.slave);
  }

  Ports ports_;
  Masks held_;
};

}  // namespace common
