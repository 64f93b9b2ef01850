#include "fault_plan.h"

namespace sim {

FaultPlan::FaultPlan(std::vector<FaultConfig> faults) : faults_(std::move(faults)) {
  // Field misbehaviours are played by FieldFaults.
  std::erase_if(faults_, [](const FaultConfig &f) { return f.kind == FaultKind::field; });
  seen_.assign(faults_.size(), 0);
}

const FaultConfig *FaultPlan::match(std::optional<FaultCommand> name, uint8_t opcode,
                                    std::optional<uint8_t> bank) {
  const FaultConfig *hit = nullptr;
  for (size_t i = 0; i < faults_.size(); ++i) {
    const FaultConfig &f = faults_[i];
    bool selected = f.command == FaultCommand::opcode ? f.opcode == opcode : name && *name == f.command;
    if (!selected) continue;
    if (f.bank && (!bank || *bank != *f.bank)) continue;
    int n = ++seen_[i];
    if (!hit && (f.nth == 0 || f.nth == n)) hit = &f;
  }
  return hit;
}

}  // namespace sim
