/*
 * Decides which configured fault hits a received command, counting matches per fault for `nth`.
 */
#include "platform/drives/fault_plan.h"

namespace sim {

bool selects(const FaultConfig &f, std::optional<FaultCommand> name, uint8_t opcode, std::optional<uint8_t> bank) {
  bool command = f.command == FaultCommand::opcode ? f.opcode == opcode : name && *name == f.command;
  // A command without a bank compares unequal to a fault that names one.
  return command && (!f.bank || bank == f.bank);
}

FaultPlan::FaultPlan(std::vector<FaultConfig> faults) : faults_(std::move(faults)) {
  // Field misbehaviours are played by FieldFaults.
  std::erase_if(faults_, [](const FaultConfig &f) { return f.kind == FaultKind::field; });
  seen_.assign(faults_.size(), 0);
}

const FaultConfig *FaultPlan::match(std::optional<FaultCommand> name, uint8_t opcode, std::optional<uint8_t> bank) {
  const FaultConfig *hit = nullptr;
  for (size_t i = 0; i < faults_.size(); ++i) {
    const FaultConfig &f = faults_[i];
    if (!selects(f, name, opcode, bank)) continue;
    int n = ++seen_[i];
    // The first hit wins, but the loop runs on so later faults still count this command.
    if (!hit && (f.nth == 0 || f.nth == n)) hit = &f;
  }
  return hit;
}

}  // namespace sim
