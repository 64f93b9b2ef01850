// cdrw-trace: the simulated PC's bus trace (CDRWFLASH_TRACE) as pictures:
// trace-event JSON for Perfetto or chrome://tracing, a VCD for GTKWave or
// PulseView, an SVG timeline, and a summary table.
#include <CLI/CLI.hpp>
#include <fstream>
#include <functional>
#include <iostream>

#include "trace_views.h"

namespace {

// Writes one view into a file; false (and a line on standard error) when the
// file cannot be written.
bool write_view(const std::string &file, const std::function<void(std::ostream &)> &view) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) view(out);
  if (out) out.flush();
  if (!out) {
    std::cerr << "cdrw-trace: " << file << ": cannot write\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{"Shows a cdrwflash bus trace (CDRWFLASH_TRACE) as pictures.", "cdrw-trace"};
  std::string input, json, vcd, svg;
  bool summary = false;
  app.add_option("TRACE", input, "the bus trace file")->required();
  app.add_option("--json", json, "write Chrome/Perfetto trace-event JSON to FILE")->type_name("FILE");
  app.add_option("--vcd", vcd, "write a value change dump to FILE")->type_name("FILE");
  app.add_option("--svg", svg, "write an SVG timeline to FILE")->type_name("FILE");
  app.add_flag("--summary", summary, "print commands with count, total and longest time, and timed-out waits");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    return app.exit(e) == 0 ? 0 : 1;  // --help is no failure; a wrong command line is, as for cdrw-image
  }
  if (json.empty() && vcd.empty() && svg.empty() && !summary) {
    std::cerr << "cdrw-trace: nothing to write: give --json, --vcd, --svg or --summary\n";
    return 1;
  }

  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << "cdrw-trace: " << input << ": cannot open\n";
    return 1;
  }
  trace::Model model;
  try {
    model = trace::read_trace(in, input);
  } catch (const trace::NotATrace &e) {
    std::cerr << "cdrw-trace: " << e.what() << '\n';
    return 1;
  }
  bool ok = true;
  if (!json.empty()) ok = write_view(json, [&](std::ostream &o) { trace::write_json(model, o); }) && ok;
  if (!vcd.empty()) ok = write_view(vcd, [&](std::ostream &o) { trace::write_vcd(model, o); }) && ok;
  if (!svg.empty()) ok = write_view(svg, [&](std::ostream &o) { trace::write_svg(model, o); }) && ok;
  if (summary) trace::write_summary(model, std::cout);
  return ok ? 0 : 1;
}
