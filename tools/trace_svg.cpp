/*
 * Draws the model as a fixed-width SVG timeline, written piece by piece to the stream. One
 * Timeline, built from the model's end, turns times into x coordinates, while the lane gives the
 * y: for commands and downloads that is their IDE position. SVG paints in document order, so lane
 * backgrounds and grid lines come first, and brackets, boxes and interrupt marks land on top of
 * them. Command labels and tooltips pass through escaped() before they enter the markup.
 */
#include <cmath>
#include <cstdio>

#include "trace_views.h"

namespace trace {

namespace {

// In pixels. Times share the 1200 - 170 - 20 = 1010 between the side margins; the left margin
// holds the lane names, the top one the legend.
constexpr double kWidth = 1200, kLeft = 170, kRight = 20, kTop = 40;
constexpr double kLane = 56, kBox = 22;

const char *colour(Result r) {
  switch (r) {
    case Result::ok: return "#43a047";
    case Result::check: return "#e53935";
    case Result::aborted: return "#fb8c00";
    case Result::no_status: return "#9e9e9e";
  }
  return "#000";
}

// Looks at each input character once, so the & of an entity it has just added is not escaped
// again. Line breaks pass through, which keeps the tooltip's lines apart.
std::string escaped(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

std::string seconds(Micros t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f s", static_cast<double>(t) / 1e6);
  return text;
}

class Timeline {
 public:
  // A trace ending at 0 counts as 1 us long: x() divides by the end and tick_step() takes its
  // logarithm.
  explicit Timeline(Micros end) : end_(end > 0 ? end : 1) {}
  double x(Micros t) const {
    return kLeft + (kWidth - kLeft - kRight) * static_cast<double>(t) / static_cast<double>(end_);
  }
  // A step of 1, 2 or 5 times a power of ten giving about ten ticks.
  Micros tick_step() const {
    // For a 3 s trace raw is 300000 and power 100000; factors 1 and 2 fall short, 5 reaches it, so
    // a tick comes every 0.5 s.
    double raw = static_cast<double>(end_) / 10;
    double power = std::pow(10, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0, 10.0})
      if (f * power >= raw) return static_cast<Micros>(f * power);
    // Reached only if floating-point rounding leaves 10 * power just below raw.
    return static_cast<Micros>(10 * power);
  }
  Micros end() const { return end_; }

 private:
  Micros end_;
};

// Lanes 0 to 3 are the IDE positions, 4 the interrupts; lane 5 stands for the bottom edge, 40 + 5
// * 56 = 320.
double lane_top(int lane) { return kTop + lane * kLane; }

}  // namespace

void write_svg(const Model &m, std::ostream &out) {
  Timeline time(m.end);
  const int lanes = 5;
  double height = lane_top(lanes) + 50;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << number(height)
      << "\" viewBox=\"0 0 " << kWidth << ' ' << number(height) << "\" font-family=\"sans-serif\" font-size=\"11\">\n"
      << "<title>cdrwflash bus trace</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

  // Lanes and their names.
  for (int lane = 0; lane < lanes; ++lane) {
    double top = lane_top(lane);
    out << "<rect class=\"lane\" x=\"0\" y=\"" << number(top) << "\" width=\"" << kWidth << "\" height=\"" << kLane
        << "\" fill=\"" << (lane % 2 ? "#f7f7f7" : "#ffffff") << "\"/>\n";
    if (lane < 4) {
      std::string name = "IDE " + std::to_string(lane) + " " + position_name(lane);
      out << "<text x=\"8\" y=\"" << number(top + kLane / 2 + 4) << "\">" << escaped(name) << "</text>\n";
    } else {
      out << "<text x=\"8\" y=\"" << number(top + 18) << "\">IRQ 14</text>\n"
          << "<text x=\"8\" y=\"" << number(top + kLane / 2 + 18) << "\">IRQ 15</text>\n";
    }
  }

  // The time axis.
  double axis = lane_top(lanes) + 8;
  for (Micros t = 0; t <= time.end(); t += time.tick_step()) {
    out << "<line x1=\"" << number(time.x(t)) << "\" y1=\"" << number(kTop) << "\" x2=\"" << number(time.x(t))
        << "\" y2=\"" << number(axis) << "\" stroke=\"#dddddd\"/>\n"
        << "<text x=\"" << number(time.x(t)) << "\" y=\"" << number(axis + 14) << "\" text-anchor=\"middle\">"
        << number(static_cast<double>(t) / 1e6) << " s</text>\n";
  }

  // Downloads: a bracket over their banks, labelled with the bank numbers.
  for (const Download &d : m.downloads) {
    double top = lane_top(d.position) + 4;
    std::string banks;
    for (int b : d.banks) {
      char text[8];
      std::snprintf(text, sizeof text, "%s%02X", banks.empty() ? "" : " ", b);
      banks += text;
    }
    // At least one pixel wide, or a short download on a long trace would vanish.
    out << "<rect class=\"download\" x=\"" << number(time.x(d.start)) << "\" y=\"" << number(top) << "\" width=\""
        << number(std::max(1.0, time.x(d.end) - time.x(d.start))) << "\" height=\"3\" fill=\"#1e88e5\"/>\n"
        << "<text class=\"banks\" x=\"" << number(time.x(d.start)) << "\" y=\"" << number(top + 12)
        << "\" fill=\"#1e88e5\">banks " << banks << "</text>\n";
  }

  // Commands: boxes coloured by result, their details as a tooltip.
  for (const Command &c : m.commands) {
    double x = time.x(c.start), w = std::max(1.0, time.x(c.end) - x);
    // The box starts 28 below the lane's top and ends 6 above its bottom, which leaves the upper
    // half to the download bracket and its bank numbers.
    double y = lane_top(c.position) + kLane - kBox - 6;
    std::string tip =
        command_label(c) + "\n" + seconds(c.start) + " to " + seconds(c.end) + "\nresult " + result_name(c.result);
    if (c.packet) tip += "\npacket " + packet_text(*c.packet);
    // The reader sets status and error together, so testing one covers both. Device resets and
    // aborted commands have neither.
    if (c.error) {
      char text[32];
      std::snprintf(text, sizeof text, "\nstatus %02X errorcode %02X", *c.status, *c.error);
      tip += text;
    }
    out << "<rect class=\"command\" x=\"" << number(x) << "\" y=\"" << number(y) << "\" width=\"" << number(w)
        << "\" height=\"" << kBox << "\" fill=\"" << colour(c.result) << "\"><title>" << escaped(tip)
        << "</title></rect>\n";
    // Upgrade pages show just their bank, as two hex digits, since the full label would seldom
    // fit.
    std::string label = c.bank ? [&] { char b[8]; std::snprintf(b, sizeof b, "%02X", *c.bank); return std::string(b); }()
                               : command_label(c);
    // Allows about 6.5 pixels a character plus 4 of margin: a two-digit bank needs a box wider
    // than 17. Without a label the tooltip still names the command.
    if (w > 6.5 * static_cast<double>(label.size()) + 4)
      out << "<text x=\"" << number(x + 3) << "\" y=\"" << number(y + kBox / 2 + 4) << "\" fill=\"#ffffff\">"
          << escaped(label) << "</text>\n";
  }

  // Interrupts delivered, a mark each on the line's row.
  for (const Instant &i : m.instants) {
    if (i.kind != "interrupt") continue;
    // Each row is 28 high and a mark 18, so IRQ 14 marks span 6 to 24 below the lane's top and IRQ
    // 15 marks 32 to 50.
    double y = lane_top(4) + (i.name == "irq 15" ? kLane / 2 + 4 : 6);
    out << "<line class=\"irq\" x1=\"" << number(time.x(i.at)) << "\" y1=\"" << number(y) << "\" x2=\""
        << number(time.x(i.at)) << "\" y2=\"" << number(y + kLane / 2 - 10) << "\" stroke=\"#8e24aa\"/>\n";
  }

  // The legend.
  double x = kLeft;
  for (Result r : {Result::ok, Result::check, Result::aborted, Result::no_status}) {
    out << "<rect x=\"" << number(x) << "\" y=\"12\" width=\"12\" height=\"12\" fill=\"" << colour(r) << "\"/>"
        << "<text x=\"" << number(x + 16) << "\" y=\"22\">" << result_name(r) << "</text>\n";
    x += 90;
  }
  out << "</svg>\n";
}

}  // namespace trace
