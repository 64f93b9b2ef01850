// A bus trace of the simulated PC (CDRWFLASH_TRACE), read back into what
// happened: the commands each IDE position received with their phases, the
// interrupt lines, the channel's BSY and DRQ, the controller masks, vector
// changes and the interrupt waits that ended without an interrupt.
#pragma once
#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trace {

using Micros = int64_t;

// A file that is not a bus trace; what() is one line.
struct NotATrace : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Phase {
  std::string name;  // "packet", "data in 38 bytes", "flash", "status"
  Micros start = 0, end = 0;
};

enum class Result { ok, check, aborted, no_status };
const char *result_name(Result r);

struct Command {
  int position = 0;
  uint8_t code = 0;  // the ATA command register value (0xA0 PACKET)
  Micros start = 0, end = 0;
  std::optional<std::vector<uint8_t>> packet;  // the 12 packet bytes
  std::string name;                            // from the command catalogue
  std::optional<int> bank;                     // a vendor upgrade page's bank
  std::optional<uint8_t> status, error;        // the status phase
  Result result = Result::no_status;
  std::vector<Phase> phases;
};

// One download: the upgrade pages from a bank 0 to the last bank sent.
struct Download {
  int position = 0;
  Micros start = 0, end = 0;
  std::vector<int> banks;
};

struct Instant {
  Micros at = 0;
  std::string name;  // "irq 14", "slave mask 8F -> CF", "vector 76 set"
  std::string kind;  // "interrupt", "mask", "vector"
};

// A level change of a one-bit or eight-bit signal, for the VCD.
struct Change {
  Micros at = 0;
  int value = 0;  // -1: unknown (a floating bus)
};

struct Signal {
  std::string name;
  int width = 1;
  std::vector<Change> changes;
};

// An interrupt wait (the channel's line unmasked, then masked again) in
// which no interrupt of that line was delivered.
struct TimedOutWait {
  int irq = 0;
  Micros start = 0, end = 0;
  std::string during;  // the command under way, if any
};

struct Model {
  Micros end = 0;  // the last event
  std::vector<Command> commands;
  std::vector<Download> downloads;
  std::vector<Instant> instants;
  std::vector<Signal> signals;  // irq14, irq15, ide0_bsy, ide0_drq, ..., masks
  std::vector<TimedOutWait> timed_out_waits;
};

// Throws NotATrace for anything that is not a bus trace; `name` labels the
// message.
Model read_trace(std::istream &in, const std::string &name);

// "primary master" ... "secondary slave".
const char *position_name(int position);
// A command's label: its catalogue name, with the bank of an upgrade page.
std::string command_label(const Command &c);
// "12 00 00 00 26 00 00 00 00 00 00 00"
std::string packet_text(const std::vector<uint8_t> &packet);

}  // namespace trace
