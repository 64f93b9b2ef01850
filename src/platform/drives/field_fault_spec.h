// Drive misbehaviours seen in the field, as a machine file's fault gives
// them: `field = "<kind>"` in a [[drive.fault]] table, with an optional
// `value` and, instead of the command selectors, `packet = N` (the N-th
// PACKET command the drive gets in the run). See docs/faults.md.
#pragma once
#include <cstdint>

namespace sim {

enum class FieldKind {
  none,
  floating,             // every register reads `value` (0xFF or 0x7F) from here on; no more INTRQ
  no_packet_drq,        // DRQ never shows for the command packet, whose words go nowhere
  cod_in_data,          // the data blocks show CoD in the interrupt reason
  io_in_data_out,       // the data-out blocks show IO in the interrupt reason
  zero_block,           // the first data block announces 0 bytes, with DRQ
  odd_block,            // the first data block is odd and not the last
  drq_with_check,       // the data blocks show CHECK together with DRQ
  drq_after_end,        // after the command's count the drive asks for (offers) `value` bytes more
  spurious_irq,         // the IRQ line pulses `value` ms after the command's packet
  irq_storm,            // `value` pulses of the IRQ line, 50 us apart, from the command's packet on
  late_irq,             // the command's first interrupt after its packet comes `value` ms late
  answers_for_device1,  // a device 0 that answers register reads for its absent device 1
  short_data_out,       // the data-out phase ends with good status after `value` bytes
};

struct FieldSpec {
  FieldKind kind = FieldKind::none;
  int packet = 0;  // > 0: selects the N-th PACKET command instead of the command selectors
  uint32_t value = 0;
};

// The kinds by the names the machine file uses.
struct FieldKindName {
  const char *name;
  FieldKind kind;
  uint32_t default_value;
};
inline constexpr FieldKindName kFieldKinds[] = {
    {"float", FieldKind::floating, 0xFF},
    {"no_packet_drq", FieldKind::no_packet_drq, 0},
    {"cod_in_data", FieldKind::cod_in_data, 0},
    {"io_in_data_out", FieldKind::io_in_data_out, 0},
    {"zero_block", FieldKind::zero_block, 0},
    {"odd_block", FieldKind::odd_block, 0},
    {"drq_with_check", FieldKind::drq_with_check, 0},
    {"drq_after_end", FieldKind::drq_after_end, 2},
    {"spurious_irq", FieldKind::spurious_irq, 500},
    {"irq_storm", FieldKind::irq_storm, 200},
    {"late_irq", FieldKind::late_irq, 6000},
    {"answers_for_device1", FieldKind::answers_for_device1, 0},
    {"short_data_out", FieldKind::short_data_out, 512},
};

const char *field_kind_name(FieldKind kind);

}  // namespace sim
