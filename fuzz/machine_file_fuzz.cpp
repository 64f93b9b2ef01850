// The machine-file reader over arbitrary text: every input is either taken
// or refused with a "FILE:LINE:COLUMN: what" message, never a crash or an
// escaping exception; what it takes describes a PC the simulation can build.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/drives/machine_file.h"

namespace {

[[noreturn]] void broken(const char *what, const std::string &detail) {
  std::fprintf(stderr, "machine file fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::string error;
  std::optional<sim::MachineConfig> config = sim::parse_machine_text(text, "fuzz.toml", error);
  if (!config) {
    // A refusal names the machine file, or the drive state file it names.
    if (error.rfind("fuzz.toml", 0) != 0 && error.find("state file") == std::string::npos)
      broken("refusal without the file's name", error);
    if (error.find('\n') != std::string::npos) broken("refusal of more than one line", error);
    return 0;
  }
  bool taken[4] = {false, false, false, false};
  for (const sim::DriveConfig &d : config->drives) {
    if (d.position < 0 || d.position > 3) broken("position outside 0-3", std::to_string(d.position));
    if (taken[d.position]) broken("two devices at one position", std::to_string(d.position));
    taken[d.position] = true;
    if (d.laser.empty()) broken("no laser entry", "");
    if (d.block_bytes < 0 || d.inquiry_bytes < 0 || d.flash_ms < 0 || d.tray_ms < 0 || d.reset_ms < 0)
      broken("a negative size or time", "");
  }
  return 0;
}
