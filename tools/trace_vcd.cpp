/*
 * Writes the model's signals as a value change dump: the header gives each signal a short
 * identifier, then the per-signal change lists are merged into one sequence by time, as the format
 * wants time stamps in ascending order.
 */
#include <algorithm>
#include <map>

#include "trace_views.h"

namespace trace {

namespace {

std::string binary(int value, int width) {
  std::string bits;
  for (int i = width - 1; i >= 0; --i) bits += (value >> i & 1) ? '1' : '0';
  return bits;
}

// A one-bit value sits directly against its identifier, as in "1!"; a wider one needs the b prefix
// and a space, so 0xCF becomes "b11001111 $". Negative values turn into x.
std::string value_text(const Signal &s, int value, const std::string &id) {
  if (s.width == 1) return (value < 0 ? std::string("x") : std::to_string(value)) + id;
  return "b" + (value < 0 ? std::string(static_cast<size_t>(s.width), 'x') : binary(value, s.width)) + " " + id;
}

}  // namespace

void write_vcd(const Model &m, std::ostream &out) {
  out << "$comment cdrwflash bus trace, virtual time $end\n$timescale 1 us $end\n$scope module pc $end\n";
  std::vector<std::string> ids;
  for (size_t i = 0; i < m.signals.size(); ++i) {
    // Identifiers must be printable characters, '!' to '~', which is enough for 94 signals.
    ids.push_back(std::string(1, static_cast<char>('!' + i)));
    out << "$var wire " << m.signals[i].width << ' ' << ids[i] << ' ' << m.signals[i].name << " $end\n";
  }
  out << "$upscope $end\n$enddefinitions $end\n";

  // All changes in time order; at one time stamp the last value stands.
  std::map<Micros, std::map<size_t, int>> at;
  for (size_t i = 0; i < m.signals.size(); ++i)
    for (const Change &c : m.signals[i].changes) at[c.at][i] = c.value;
  bool first = true;
  for (const auto &[time, values] : at) {
    out << '#' << time << '\n';
    if (first) out << "$dumpvars\n";
    for (const auto &[i, value] : values) out << value_text(m.signals[i], value, ids[i]) << '\n';
    if (first) {
      // Signals that first change later start unknown.
      for (size_t i = 0; i < m.signals.size(); ++i)
        if (!values.count(i)) out << value_text(m.signals[i], -1, ids[i]) << '\n';
      out << "$end\n";
      first = false;
    }
  }
  // A closing stamp one microsecond past the end gives the last values a visible width.
  out << '#' << std::max<Micros>(m.end, at.empty() ? 0 : at.rbegin()->first) + 1 << '\n';
}

}  // namespace trace
