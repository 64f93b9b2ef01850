// The fault matrix: every fault kind of the machine file, and every command
// the program sends in one upgrade of the default PC, with how the program
// answers that command's failure.
#pragma once
#include <cstdint>
#include <ostream>
#include <vector>

namespace faults {

enum class Kind { error, reject, hang_busy, no_interrupt, reason, ask_bytes, short_data_out };

struct KindRow {
  Kind kind;
  const char *name;
  const char *toml;
  uint8_t error;  // what the drive's error register shows at a failed status phase
};

// The values: an error whose sense key the download stages decode (2), and a
// refusal with sense key 5, which they do not.
inline const KindRow kKinds[] = {
    {Kind::error, "error", "error = 0x24", 0x24},
    {Kind::reject, "reject", "reject = 0x50", 0x50},
    {Kind::hang_busy, "hang_busy", "hang = \"busy\"", 0},
    {Kind::no_interrupt, "no_interrupt", "hang = \"no_interrupt\"", 0},
    {Kind::reason, "reason", "reason = 1", 0},
    {Kind::ask_bytes, "ask_bytes", "ask_bytes = 65534", 0},
    // A field fault: the data-out phase ends with good status after 512 bytes.
    {Kind::short_data_out, "short_data_out", "field = \"short_data_out\"", 0},
};

enum class Data { none, in, out };

// How the program answers a failure of the command.
enum class Role {
  discovery,   // the drive is not listed
  port_known,  // "No CDRW detected on this port."
  ignored,     // result not looked at: the run goes on to `next`
  tray_out,
  tray_in,
  laser,  // adj_error
  service_bank,
  new_bank,
};

struct CommandRow {
  const char *name;
  const char *selector;  // the fault's selector keys
  Data data;
  Role role;
  Role next;            // ignored commands: the command after it, should it fail
  int bank;             // banks: the wire bank number
  bool port_known_run;  // run as `cdrwflash 1 IMAGE` with an image for any drive
};

inline const CommandRow kCommands[] = {
    {"inquiry_discovery", "command = \"inquiry\"\nnth = 1", Data::in, Role::discovery, Role::ignored, 0, false},
    {"inquiry_port_known", "command = \"inquiry\"\nnth = 1", Data::in, Role::port_known, Role::ignored, 0, true},
    {"inquiry_before_tray_out", "command = \"inquiry\"\nnth = 2", Data::in, Role::ignored, Role::tray_out, 0, false},
    {"inquiry_before_laser", "command = \"inquiry\"\nnth = 3", Data::in, Role::ignored, Role::laser, 0, false},
    {"inquiry_before_tray_in", "command = \"inquiry\"\nnth = 4", Data::in, Role::ignored, Role::tray_in, 0, false},
    {"inquiry_new_stage", "command = \"inquiry\"\nnth = 5", Data::in, Role::ignored, Role::new_bank, 0, false},
    {"mode_sense_service", "command = \"mode_sense\"\nnth = 1", Data::in, Role::ignored, Role::service_bank, 0, false},
    {"mode_sense_new", "command = \"mode_sense\"\nnth = 2", Data::in, Role::ignored, Role::new_bank, 0, false},
    {"tray_out", "command = \"tray_out\"", Data::none, Role::tray_out, Role::ignored, 0, false},
    {"tray_in", "command = \"tray_in\"", Data::none, Role::tray_in, Role::ignored, 0, false},
    {"laser_start", "command = \"laser_start\"", Data::none, Role::laser, Role::ignored, 0, false},
    {"laser_status", "command = \"laser_status\"", Data::in, Role::laser, Role::ignored, 0, false},
    {"laser_end", "command = \"laser_end\"", Data::none, Role::laser, Role::ignored, 0, false},
    {"service_bank_0", "command = \"upgrade_page\"\nbank = 0\nnth = 1", Data::out, Role::service_bank, Role::ignored,
     0x00, false},
    {"service_bank_3", "command = \"upgrade_page\"\nbank = 3\nnth = 1", Data::out, Role::service_bank, Role::ignored,
     0x03, false},
    {"service_bank_ff", "command = \"upgrade_page\"\nbank = 255\nnth = 1", Data::out, Role::service_bank, Role::ignored,
     0xFF, false},
    {"new_bank_0", "command = \"upgrade_page\"\nbank = 0\nnth = 2", Data::out, Role::new_bank, Role::ignored, 0x00,
     false},
    {"new_bank_3", "command = \"upgrade_page\"\nbank = 3\nnth = 2", Data::out, Role::new_bank, Role::ignored, 0x03,
     false},
    {"new_bank_ff", "command = \"upgrade_page\"\nbank = 255\nnth = 2", Data::out, Role::new_bank, Role::ignored, 0xFF,
     false},
};

// One case: a kind against a command.
struct Case {
  const KindRow *kind;
  const CommandRow *command;
};

inline std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (const CommandRow &c : kCommands)
    for (const KindRow &k : kKinds) cases.push_back({&k, &c});
  return cases;
}

inline void PrintTo(const Case &c, std::ostream *os) { *os << c.command->name << " with " << c.kind->name; }

}  // namespace faults
