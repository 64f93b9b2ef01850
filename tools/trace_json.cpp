/*
 * Turns a trace model into one trace-event JSON document. Metadata events name the process and its
 * five tracks first; then downloads, commands with their phases, 8-bit signals and instants are
 * appended group by group, not sorted by time, since each event carries its own timestamp. The
 * whole array is built in memory before anything is written.
 */
#include <nlohmann/json.hpp>

#include "trace_views.h"

namespace trace {

namespace {

constexpr int kProcess = 1;
constexpr int kPcTrack = 4;  // after the four positions

// A complete event ("X") holds its start and a duration instead of an end: 100 to 250 gives ts
// 100, dur 150.
nlohmann::json slice(const std::string &name, const char *category, int track, Micros start, Micros end) {
  return {{"name", name}, {"cat", category}, {"ph", "X"},         {"pid", kProcess},
          {"tid", track}, {"ts", start},     {"dur", end - start}};
}

nlohmann::json track_name(int track, const std::string &name) {
  return {{"name", "thread_name"}, {"ph", "M"}, {"pid", kProcess}, {"tid", track}, {"args", {{"name", name}}}};
}

// Pads to two digits, so 10 becomes "0x0A"; the buffer has room for five.
std::string hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

void write_json(const Model &m, std::ostream &out) {
  nlohmann::json events = nlohmann::json::array();
  events.push_back({{"name", "process_name"}, {"ph", "M"}, {"pid", kProcess}, {"args", {{"name", "simulated PC"}}}});
  for (int p = 0; p < 4; ++p) events.push_back(track_name(p, "IDE " + std::to_string(p) + " " + position_name(p)));
  events.push_back(track_name(kPcTrack, "interrupts, masks, vectors"));

  for (const Download &d : m.downloads) {
    nlohmann::json e = slice("download", "download", d.position, d.start, d.end);
    nlohmann::json banks = nlohmann::json::array();
    for (int b : d.banks) banks.push_back(hex(b));
    e["args"] = {{"banks", banks}};
    events.push_back(e);
  }
  for (const Command &c : m.commands) {
    nlohmann::json e = slice(command_label(c), "command", c.position, c.start, c.end);
    nlohmann::json args = {{"result", result_name(c.result)}};
    if (c.packet) args["packet"] = packet_text(*c.packet);
    if (c.bank) args["bank"] = hex(*c.bank);
    if (c.status) args["status"] = hex(*c.status);
    if (c.error) args["errorcode"] = hex(*c.error);
    // Without a packet, the command code itself is shown.
    if (!c.packet) args["ata_command"] = hex(c.code);
    e["args"] = args;
    events.push_back(e);
    // Phases share the command's track, where viewers nest slices by time.
    for (const Phase &ph : c.phases) events.push_back(slice(ph.name, "phase", c.position, ph.start, ph.end));
  }
  // The masks as counter tracks, so a mask change shows as a step.
  for (const Signal &s : m.signals) {
    // Signals of other widths are left out.
    if (s.width != 8) continue;
    for (const Change &c : s.changes)
      events.push_back(
          {{"name", s.name}, {"ph", "C"}, {"pid", kProcess}, {"ts", c.at}, {"args", {{"value", c.value}}}});
  }
  // Scope "t" ties each mark to its track alone.
  for (const Instant &i : m.instants)
    events.push_back({{"name", i.name},
                      {"cat", i.kind},
                      {"ph", "i"},
                      {"s", "t"},
                      {"pid", kProcess},
                      {"tid", kPcTrack},
                      {"ts", i.at}});
  // Timestamps stay in microseconds; displayTimeUnit affects only how a viewer shows them.
  out << nlohmann::json{{"traceEvents", events}, {"displayTimeUnit", "ms"}}.dump(1) << '\n';
}

}  // namespace trace
