// The views cdrw-trace writes from a bus trace's model.
#pragma once
#include <ostream>

#include "trace_model.h"

namespace trace {

// Chrome / Perfetto trace-event JSON: a track per IDE position with a slice
// per command and its phases nested, downloads around their banks, and a
// track of instant events for interrupts, masks and vectors.
void write_json(const Model &m, std::ostream &out);
// A value change dump on a 1 us time base: IRQ 14 and 15, each channel's BSY
// and DRQ, the two 8259 masks.
void write_vcd(const Model &m, std::ostream &out);
// An SVG timeline: a lane per position, one for the interrupt lines.
void write_svg(const Model &m, std::ostream &out);
// Commands by name with count, total and longest time; the interrupt waits
// that ended by timeout.
void write_summary(const Model &m, std::ostream &out);

}  // namespace trace
