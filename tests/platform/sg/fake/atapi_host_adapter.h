// A host adapter in front of one simulated ATAPI device, the way the kernel's
// pass-through reaches a drive: one call runs a whole command (task file,
// packet, PIO data blocks, status) on the virtual clock through the
// channel's ports, so the cable's field misbehaviours apply, and gives back
// what SG_IO reports. After a CHECK the adapter fetches the sense itself with
// REQUEST SENSE. A command that does not end within its time-out, or that
// breaks the protocol (a wrong interrupt reason in a data phase, a block
// the buffer cannot take), ends as the kernel ends it: the device is reset
// and the command reported as CHECK with sense 0B/00/00.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "platform/host/clock.h"

namespace sim {

class Hardware;

enum class DataDirection { none, from_device, to_device };

struct AdapterResult {
  enum class End { completed, timed_out, protocol };
  End end = End::completed;
  bool check = false;  // CHECK CONDITION; `sense` holds the fixed-format sense
  std::array<uint8_t, 18> sense{};
  uint32_t moved = 0;  // bytes moved to or from the buffer
};

class AtapiHostAdapter {
 public:
  // Bytes of a data-in answer past the buffer that are read and dropped (the
  // kernel's drain buffer for ATAPI commands other than reads and writes).
  static constexpr uint32_t kDrainBytes = 16384;

  AtapiHostAdapter(host::Clock &clock, Hardware &hw, int position);

  AdapterResult execute(const std::array<uint8_t, 12> &packet, DataDirection direction, uint8_t *buffer,
                        uint32_t length, host::Nanos timeout);

 private:
  enum class Step { ok, timed_out, protocol };
  // Moves the clock on, event by event, until `ready` holds or the deadline.
  bool wait_until(host::Nanos deadline, const std::function<bool()> &ready);
  void select();
  uint8_t read(int reg);
  void write(int reg, uint8_t value);
  uint8_t alt_status();
  bool interrupt() const;
  Step run(const std::array<uint8_t, 12> &packet, DataDirection direction, uint8_t *buffer, uint32_t length,
           host::Nanos deadline, AdapterResult &result, uint8_t &error);
  void fetch_sense(uint8_t error, host::Nanos timeout, AdapterResult &result);
  void reset_device();

  host::Clock &clock_;
  Hardware &hw_;
  int position_;
  uint16_t base_;
  uint16_t control_;
};

}  // namespace sim
