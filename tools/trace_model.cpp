#include "trace_model.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "catalogue_names.h"

namespace trace {

const char *result_name(Result r) {
  switch (r) {
    case Result::ok: return "ok";
    case Result::check: return "check";
    case Result::aborted: return "aborted";
    case Result::no_status: return "no status";
  }
  return "?";
}

const char *position_name(int position) {
  static const char *const names[4] = {"primary master", "primary slave", "secondary master", "secondary slave"};
  return position >= 0 && position < 4 ? names[position] : "?";
}

std::string packet_text(const std::vector<uint8_t> &packet) {
  std::string text;
  char byte[4];
  for (uint8_t b : packet) {
    std::snprintf(byte, sizeof byte, "%s%02X", text.empty() ? "" : " ", b);
    text += byte;
  }
  return text;
}

std::string command_label(const Command &c) {
  if (!c.bank) return c.name;
  char bank[16];
  std::snprintf(bank, sizeof bank, " bank %02X", *c.bank);
  return c.name + bank;
}

namespace {

constexpr int kIrq[2] = {14, 15};
constexpr uint8_t kSlaveBit[2] = {0x40, 0x80};  // IRQ 14 and 15 on the slave 8259
// The program's shortest interrupt wait is 0.1 s on an 18.2 Hz tick: it runs
// out after no less than one tick.
constexpr Micros kShortestTimeout = 50000;

// Every trace line is "SSSSSS.uuuuuu TEXT": the stamp right-aligned in six
// digits or more, microseconds in six.
bool split_line(const std::string &line, Micros &at, std::string &text) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  size_t digits = i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  // Up to twelve digits of seconds: more is no stamp of ours (and would not fit).
  if (i == digits || i - digits > 12 || i >= line.size() || line[i] != '.') return false;
  Micros seconds = std::stoll(line.substr(digits, i - digits));
  size_t micro = ++i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i - micro != 6 || i >= line.size() || line[i] != ' ' || i + 1 >= line.size()) return false;
  at = seconds * 1000000 + std::stoll(line.substr(micro, 6));
  text = line.substr(i + 1);
  return true;
}

bool starts(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// Builds the model one line at a time.
class Reader {
 public:
  void power_on(Micros at, int master_mask, int slave_mask);
  void line(Micros at, const std::string &text);
  Model finish();

 private:
  struct Open {
    int command = -1;            // index in model_.commands
    int phase = -1;              // index of the open phase in that command
    bool awaiting_host = false;  // status given: ends at the host's next step
    bool named_by_drive = false;
  };
  struct Wait {
    bool open = false;
    Micros start = 0;
    bool answered = false;  // an interrupt of the line came, or DRQ rose
  };

  Command *open_command(int position) {
    int i = open_[position].command;
    return i < 0 ? nullptr : &model_.commands[static_cast<size_t>(i)];
  }
  void open_phase(int position, Micros at, std::string name);
  void close_phase(int position, Micros at);
  void close_command(int position, Micros at);
  void host_step(Micros at);
  void set_signal(const std::string &name, Micros at, int value);
  int signal_index(const std::string &name, int width);
  void mask_changed(bool slave, Micros at, int from, int to);
  void device_line(Micros at, int position, const std::string &event);
  std::string current_command_name(int channel) const;

  Model model_;
  std::array<Open, 4> open_{};
  std::array<Wait, 2> waits_{};
  std::map<std::string, int> signal_of_;
};

int Reader::signal_index(const std::string &name, int width) {
  auto found = signal_of_.find(name);
  if (found != signal_of_.end()) return found->second;
  model_.signals.push_back(Signal{name, width, {}});
  int index = static_cast<int>(model_.signals.size()) - 1;
  signal_of_[name] = index;
  return index;
}

void Reader::set_signal(const std::string &name, Micros at, int value) {
  // The masks were made 8 bits wide at power-on; any other signal is a line.
  Signal &s = model_.signals[static_cast<size_t>(signal_index(name, 1))];
  if (!s.changes.empty() && s.changes.back().value == value) return;
  s.changes.push_back(Change{at, value});
}

void Reader::open_phase(int position, Micros at, std::string name) {
  close_phase(position, at);
  Command *c = open_command(position);
  if (!c) return;
  c->phases.push_back(Phase{std::move(name), at, at});
  open_[position].phase = static_cast<int>(c->phases.size()) - 1;
}

void Reader::close_phase(int position, Micros at) {
  Command *c = open_command(position);
  if (!c || open_[position].phase < 0) return;
  c->phases[static_cast<size_t>(open_[position].phase)].end = at;
  open_[position].phase = -1;
}

void Reader::close_command(int position, Micros at) {
  Command *c = open_command(position);
  if (!c) return;
  close_phase(position, at);
  c->end = at;
  open_[position] = Open{};
}

// The host has moved on: commands whose status phase was given are over.
void Reader::host_step(Micros at) {
  for (int p = 0; p < 4; ++p)
    if (open_[p].awaiting_host) close_command(p, at);
}

std::string Reader::current_command_name(int channel) const {
  for (int p = channel * 2; p < channel * 2 + 2; ++p)
    if (open_[p].command >= 0) return command_label(model_.commands[static_cast<size_t>(open_[p].command)]);
  return "";
}

void Reader::mask_changed(bool slave, Micros at, int from, int to) {
  set_signal(slave ? "slave_mask" : "master_mask", at, to);
  if (!slave) return;
  for (int c = 0; c < 2; ++c) {
    bool was_masked = from & kSlaveBit[c], masked = to & kSlaveBit[c];
    Wait &w = waits_[c];
    if (was_masked && !masked) {
      w = Wait{true, at, false};
    } else if (!was_masked && masked && w.open) {
      if (!w.answered && at - w.start >= kShortestTimeout)
        model_.timed_out_waits.push_back(TimedOutWait{kIrq[c], w.start, at, current_command_name(c)});
      w.open = false;
    }
  }
}

void Reader::device_line(Micros at, int position, const std::string &event) {
  Command *c = open_command(position);
  unsigned a = 0, d = 0;
  char direction[8] = {};
  if (std::sscanf(event.c_str(), "command %2X", &a) == 1 && event.find("ignored") == std::string::npos) {
    // The program runs one command at a time: one still without its status
    // is one it stopped waiting for.
    host_step(at);
    for (int p = 0; p < 4; ++p) close_command(p, at);
    Command fresh;
    fresh.position = position;
    fresh.code = static_cast<uint8_t>(a);
    fresh.start = fresh.end = at;
    fresh.name = a == 0x08 ? "DEVICE RESET" : a == 0xA0 ? "PACKET" : "ATA command " + event.substr(8, 2);
    model_.commands.push_back(std::move(fresh));
    open_[position].command = static_cast<int>(model_.commands.size()) - 1;
    return;
  }
  if (!c) return;
  if (starts(event, "packet command, limit")) {
    open_phase(position, at, "packet");
    return;
  }
  std::vector<uint8_t> bytes(12);
  unsigned v[12];
  if (std::sscanf(event.c_str(), "packet %2X %2X %2X %2X %2X %2X %2X %2X %2X %2X %2X %2X", &v[0], &v[1], &v[2], &v[3],
                  &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]) == 12) {
    for (int i = 0; i < 12; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(v[i]);
    close_phase(position, at);
    c->packet = bytes;
    c->name = catalogue_name(bytes[0]);
    if (bytes[0] == 0x55 && bytes[2] == 0x2B) c->bank = bytes[6];
    if (c->name.empty()) {
      char unnamed[16];
      std::snprintf(unnamed, sizeof unnamed, "opcode %02X", bytes[0]);
      c->name = unnamed;
      open_[position].named_by_drive = true;  // the drive's own name may follow
    }
    return;
  }
  if (std::sscanf(event.c_str(), "data %7s block %u bytes", direction, &a) == 2) {
    open_phase(position, at, std::string("data ") + direction + " " + std::to_string(a) + " bytes");
    return;
  }
  if (starts(event, "writing flash")) {
    open_phase(position, at, "flash");
    return;
  }
  if (starts(event, "flash written")) {
    close_phase(position, at);
    return;
  }
  if (std::sscanf(event.c_str(), "status %2X error %2X", &a, &d) == 2) {
    open_phase(position, at, "status");
    c->status = static_cast<uint8_t>(a);
    c->error = static_cast<uint8_t>(d);
    c->result = (a & 0x01) ? Result::check : Result::ok;
    open_[position].awaiting_host = true;
    return;
  }
  if (starts(event, "reset done") && c->code == 0x08) {
    c->result = Result::ok;
    close_command(position, at);
    return;
  }
  // The drive's own name for a command the catalogue does not know.
  if (open_[position].named_by_drive && !event.empty() && std::isupper(static_cast<unsigned char>(event[0]))) {
    bool name = true;
    for (char ch : event)
      name = name && (std::isupper(static_cast<unsigned char>(ch)) || std::isdigit(static_cast<unsigned char>(ch)) ||
                      std::strchr(" ()-", ch));
    if (name) c->name = event;
    open_[position].named_by_drive = false;
  }
}

// The masks as the BIOS left them; a line unmasked from the start is not a
// wait of the program's.
void Reader::power_on(Micros at, int master_mask, int slave_mask) {
  for (int c = 0; c < 2; ++c) set_signal("irq" + std::to_string(kIrq[c]), at, 0);
  signal_index("master_mask", 8);
  signal_index("slave_mask", 8);
  set_signal("master_mask", at, master_mask);
  set_signal("slave_mask", at, slave_mask);
}

void Reader::line(Micros at, const std::string &text) {
  model_.end = at;
  int n = 0, x = 0, y = 0;
  unsigned from = 0, to = 0;
  char which[8] = {};
  if (std::sscanf(text.c_str(), "dev%1d %n", &n, &x) == 1 && x > 0 && n >= 0 && n < 4) {
    device_line(at, n, text.substr(static_cast<size_t>(x)));
    return;
  }
  if (std::sscanf(text.c_str(), "ide%1d intrq %7s (irq %d)", &n, which, &y) == 3 && n >= 0 && n < 2) {
    bool raised = std::strcmp(which, "raised") == 0;
    set_signal("irq" + std::to_string(y), at, raised ? 1 : 0);
    // A command refused at the register level (an ATA disk's abort, a
    // PACKET asking for DMA) ends at its interrupt, before any phase.
    for (int p = n * 2; p < n * 2 + 2; ++p) {
      Command *c = open_command(p);
      if (raised && c && c->phases.empty() && !c->packet) {
        c->result = Result::aborted;
        close_command(p, at);
      }
    }
    return;
  }
  int bsy = 0, drq = 0;
  if (std::sscanf(text.c_str(), "ide%1d bsy %d drq %d", &n, &bsy, &drq) == 3 && n >= 0 && n < 2) {
    std::string ide = "ide" + std::to_string(n);
    set_signal(ide + "_bsy", at, bsy);
    set_signal(ide + "_drq", at, drq);
    // A wait for the interrupt or DRQ that DRQ ended.
    if (drq && waits_[n].open) waits_[n].answered = true;
    // The drive went busy: the host has moved the block it asked for.
    if (bsy)
      for (int p = n * 2; p < n * 2 + 2; ++p) {
        Command *c = open_command(p);
        if (c && open_[p].phase >= 0 && starts(c->phases[static_cast<size_t>(open_[p].phase)].name, "data "))
          close_phase(p, at);
      }
    return;
  }
  if (std::sscanf(text.c_str(), "ide%1d floatin%n", &n, &x) == 1 && x > 0) {
    std::string ide = "ide" + std::to_string(n);
    set_signal(ide + "_bsy", at, -1);
    set_signal(ide + "_drq", at, -1);
    return;
  }
  if (std::sscanf(text.c_str(), "interrupt irq %d vector %2X", &y, &from) == 2) {
    model_.instants.push_back(Instant{at, "irq " + std::to_string(y), "interrupt"});
    for (int c = 0; c < 2; ++c)
      if (kIrq[c] == y && waits_[c].open) waits_[c].answered = true;
    return;
  }
  if (std::sscanf(text.c_str(), "pic %7s mask %2X -> %2X", which, &from, &to) == 3) {
    host_step(at);
    model_.instants.push_back(Instant{at, std::string(which) + " mask " + text.substr(text.find("mask ") + 5), "mask"});
    mask_changed(std::strcmp(which, "slave") == 0, at, static_cast<int>(from), static_cast<int>(to));
    return;
  }
  if (std::sscanf(text.c_str(), "vector %2X set", &from) == 1) {
    host_step(at);
    model_.instants.push_back(Instant{at, text, "vector"});
    return;
  }
  if (starts(text, "out ") || starts(text, "delay ") || starts(text, "bios disk flag") ||
      (starts(text, "ide") && text.find("device control") != std::string::npos))
    host_step(at);
}

Model Reader::finish() {
  for (int p = 0; p < 4; ++p) {
    Command *c = open_command(p);
    if (!c) continue;
    // Given its status, the command ended there; otherwise it never ended.
    Micros at = open_[p].awaiting_host ? c->phases.back().start : model_.end;
    close_command(p, at);
  }
  // Downloads: a bank 0 starts one, the banks after it on that drive belong
  // to it.
  std::array<int, 4> current{-1, -1, -1, -1};
  for (const Command &c : model_.commands) {
    if (!c.bank) continue;
    int &d = current[static_cast<size_t>(c.position)];
    if (*c.bank == 0 || d < 0) {
      model_.downloads.push_back(Download{c.position, c.start, c.end, {}});
      d = static_cast<int>(model_.downloads.size()) - 1;
    }
    Download &download = model_.downloads[static_cast<size_t>(d)];
    download.end = c.end;
    download.banks.push_back(*c.bank);
  }
  return std::move(model_);
}

}  // namespace

Model read_trace(std::istream &in, const std::string &name) {
  Reader reader;
  std::string line, text;
  int number = 0;
  Micros at = 0, before = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!split_line(line, at, text) || at < before || (number == 1 && !starts(text, "power on: masks ")))
      throw NotATrace(name + ": not a bus trace (line " + std::to_string(number) + ")");
    if (number == 1) {
      unsigned master = 0, slave = 0;
      if (std::sscanf(text.c_str(), "power on: masks %2X %2X", &master, &slave) != 2)
        throw NotATrace(name + ": not a bus trace (line 1)");
      reader.power_on(at, static_cast<int>(master), static_cast<int>(slave));
    } else {
      reader.line(at, text);
    }
    before = at;
  }
  if (number == 0) throw NotATrace(name + ": not a bus trace (empty)");
  return reader.finish();
}

}  // namespace trace
