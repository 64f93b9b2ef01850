// Reading the field-misbehaviour keys of a [[drive.fault]] table.
#pragma once
#include <optional>
#include <string>
#include "platform/drives/toml_library.h"

#include "platform/drives/field_fault_spec.h"

namespace sim {

struct FieldFaultProblem {
  toml::source_region where;
  std::string what;
};

// The keys a fault table may hold for a field misbehaviour.
inline constexpr const char *kFieldFaultKeys[] = {"field", "value", "packet"};

// Reads `field`, `value` and `packet` into `spec` (kind none when the table
// has no `field`); a mistake comes back with its place.
std::optional<FieldFaultProblem> read_field_spec(const toml::table &table, FieldSpec &spec);

}  // namespace sim
