/*
 * Turns a fault table's field keys into a FieldSpec, checking them in turn and stopping at the
 * first mistake. The kind is settled first, because it gives the default value and the range that
 * `value` must fit.
 */
#include "platform/drives/field_fault_reader.h"

namespace sim {

const char *field_kind_name(FieldKind kind) {
  for (const FieldKindName &k : kFieldKinds)
    if (k.kind == kind) return k.name;
  return "none";
}

std::optional<FieldFaultProblem> read_field_spec(const toml::table &t, FieldSpec &spec) {
  // Clears what an earlier table left; after a problem `spec` may be partly filled.
  spec = FieldSpec{};
  const toml::node *field = t.get("field");
  const toml::node *value = t.get("value");
  const toml::node *packet = t.get("packet");
  if (!field) {
    if (value) return FieldFaultProblem{value->source(), "'value' is for field faults only"};
    if (packet) return FieldFaultProblem{packet->source(), "'packet' is for field faults only"};
    return std::nullopt;
  }
  auto name = field->value_exact<std::string>();
  if (!name) return FieldFaultProblem{field->source(), "'field' must be a string"};
  const FieldKindName *kind = nullptr;
  for (const FieldKindName &k : kFieldKinds)
    if (*name == k.name) kind = &k;
  if (!kind) return FieldFaultProblem{field->source(), "unknown field fault '" + *name + "'"};
  spec.kind = kind->kind;
  spec.value = kind->default_value;
  if (value) {
    // value_exact does no conversion, so 500.0 or "500" is refused rather than turned into 500.
    auto v = value->value_exact<int64_t>();
    int64_t lo = 0, hi = 0;
    switch (spec.kind) {
      case FieldKind::floating:
        lo = 0;
        hi = 255;
        break;
      case FieldKind::drq_after_end:
        lo = 1;
        hi = 65534;
        break;
      case FieldKind::short_data_out:
        lo = 0;
        hi = 65534;
        break;
      case FieldKind::spurious_irq:
      case FieldKind::late_irq:
        lo = 0;
        hi = 600000;
        break;
      case FieldKind::irq_storm:
        lo = 1;
        hi = 100000;
        break;
      // Kinds without a range of their own land here, so a new kind that takes a value needs a
      // case above.
      default: return FieldFaultProblem{value->source(), "field fault '" + *name + "' takes no 'value'"};
    }
    if (!v || *v < lo || *v > hi)
      return FieldFaultProblem{value->source(), "'value' must be an integer from " + std::to_string(lo) + " to " +
                                                    std::to_string(hi) + " for '" + *name + "'"};
    // The bounds above keep the value non-negative and small enough for this cast.
    spec.value = static_cast<uint32_t>(*v);
  }
  if (packet) {
    auto v = packet->value_exact<int64_t>();
    // The default of 0 leaves the choice to the command selectors, so a written number has to
    // start at 1.
    if (!v || *v < 1 || *v > 1'000'000)
      return FieldFaultProblem{packet->source(), "'packet' must be an integer from 1 to 1000000"};
    spec.packet = static_cast<int>(*v);
  }
  if (spec.kind == FieldKind::no_packet_drq && !packet)
    return FieldFaultProblem{field->source(),
                             "'no_packet_drq' needs 'packet': the drive does not know the command before its packet"};
  return std::nullopt;
}

}  // namespace sim
