// The faults a machine file gives a drive, and which command each one hits.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/drives/machine_file.h"

namespace sim {

// Whether a fault's selectors (`command`, `bank`) match a command: its
// selector name (none for commands without one), operation code and, for
// an upgrade page, its wire bank number.
bool selects(const FaultConfig &f, std::optional<FaultCommand> name, uint8_t opcode, std::optional<uint8_t> bank);

class FaultPlan {
 public:
  explicit FaultPlan(std::vector<FaultConfig> faults);

  // The fault for a command the drive has just received, if one applies.
  // `name` is the command's selector name (none for commands without one),
  // `bank` the wire bank number of an upgrade page. Every fault whose
  // selectors match counts the command, so `nth` counts over the whole run.
  const FaultConfig *match(std::optional<FaultCommand> name, uint8_t opcode, std::optional<uint8_t> bank);

 private:
  std::vector<FaultConfig> faults_;
  std::vector<int> seen_;
};

}  // namespace sim
