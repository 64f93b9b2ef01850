// cdrwflash-sg's start-up: the console as the simulated PC has it, in real
// time; the drives from sysfs or CDRWFLASH_DEVICES; then the program.
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "platform/host/settings.h"
#include "platform/rehearsal/test_firmware.h"
#include "platform/sg/drives.h"
#include "platform/sg/emulator.h"
#include "platform/sg/inhibit.h"
#include "platform/sg/nodes.h"
#include "platform/sg/program.h"
#include "platform/sg/sg_calls.h"

namespace {

constexpr const char *kSysfsRoot = "/sys/class/scsi_generic";
constexpr const char *kProcRoot = "/proc";
constexpr const char *kBlockRoot = "/sys/block";
// The mount table, or the older name of it.
std::string mount_table() {
  for (const char *path : {"/proc/self/mounts", "/proc/mounts"})
    if (access(path, R_OK) == 0) return path;
  return "/proc/self/mounts";
}

}  // namespace

// QEMU (also under KVM) and Bochs, by what Linux shows of their firmware.
bool rehearsal::running_on_emulator() { return sg::emulator_signs(""); }

int main(int argc, char *argv[]) {
  host::Settings settings;
  host::console_settings_from_environment(settings);
  settings.pace.speed = 1;

  std::vector<sg::Node> nodes;
  const char *list = std::getenv("CDRWFLASH_DEVICES");
  if (list && *list) {
    std::string error;
    auto named = sg::named_nodes(list, kSysfsRoot, error);
    if (!named) {
      std::cerr << "cdrwflash-sg: " << error << '\n';
      return 1;
    }
    nodes = *named;
  } else {
    nodes = sg::cd_nodes(kSysfsRoot);
  }

  try {
    sg::ProgramHost host(settings);
    // The program's clock follows the time each command spent in the kernel.
    host::Clock &clock = host.clock();
    sg::Drives drives(nodes, sg::linux_calls(), mount_table(), host::say_on_screen,
                      [&clock](int64_t ns) { clock.advance_to(clock.now() + ns); });
    drives.set_system(kProcRoot, kBlockRoot);
    drives.set_inhibitor(sg::inhibit_sleep, [&host](const std::string &line) { host.tell(line); });
    return sg::run_program(host, drives, argc, argv);
  } catch (const std::exception &e) {  // a mirror that cannot be written, before any drive is touched
    std::cerr << "cdrwflash-sg: " << e.what() << '\n';
    return 1;
  }
}
