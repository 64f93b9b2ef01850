#include <algorithm>
#include <cstdio>
#include <map>

#include "trace_views.h"

namespace trace {

namespace {

struct Tally {
  int count = 0;
  Micros total = 0, longest = 0;
  void add(Micros d) {
    ++count;
    total += d;
    longest = std::max(longest, d);
  }
};

std::string line(const char *format, const std::string &name, const Tally &t) {
  char text[160];
  std::snprintf(text, sizeof text, format, name.c_str(), t.count, static_cast<double>(t.total) / 1e6,
                static_cast<double>(t.longest) / 1e6);
  return text;
}

}  // namespace

void write_summary(const Model &m, std::ostream &out) {
  // By catalogue name: the banks of the upgrade page count as one command.
  std::map<std::string, Tally> commands;
  for (const Command &c : m.commands) commands[c.name].add(c.end - c.start);
  out << "command                    count     total s   longest s\n";
  for (const auto &[name, t] : commands) out << line("%-24s %7d %11.6f %11.6f\n", name, t);

  std::map<std::string, Tally> waits;
  for (const TimedOutWait &w : m.timed_out_waits)
    waits["IRQ " + std::to_string(w.irq) + (w.during.empty() ? "" : ", in " + w.during)].add(w.end - w.start);
  out << "\nwaits that ended by timeout\n";
  if (waits.empty())
    out << "no interrupt wait\n";
  else
    out << "interrupt wait                     count     total s   longest s\n";
  for (const auto &[name, t] : waits) out << line("%-34s %7d %11.6f %11.6f\n", name, t);

  // A command that never reached its status phase: the program's wait for
  // it ran out (or it gave up on a protocol fault) and it went on.
  bool any = false;
  for (const Command &c : m.commands) {
    if (c.result != Result::no_status) continue;
    if (!any) out << "command without status      at s     waited s  position\n";
    any = true;
    char text[160];
    std::snprintf(text, sizeof text, "%-24s %9.6f %11.6f  %d %s\n", command_label(c).c_str(),
                  static_cast<double>(c.start) / 1e6, static_cast<double>(c.end - c.start) / 1e6, c.position,
                  position_name(c.position));
    out << text;
  }
  if (!any) out << "no command without status\n";
}

}  // namespace trace
