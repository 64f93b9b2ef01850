// cdrwflash-sg on a simulated PC: the Linux program, its SG_IO calls handed
// to the machine file's drives (CDRWFLASH_MACHINE, or the default PC) at
// the simulated PC's pace. For tests only, so it also takes:
//   CDRWFLASH_FAKE_OPEN_ERRNO  every open fails with this errno
//   CDRWFLASH_FAKE_LIMIT       the largest transfer the kernel allows
//   CDRWFLASH_FAKE_MOUNTS      the mount table to read (default: none)
//   CDRWFLASH_FAKE_BLOCK_BUSY  the drives' block nodes are held by another
//                              program (1)
//   CDRWFLASH_FAKE_BLOCK       a folder standing for /sys/block (default:
//                              the media polling is not looked at)
//   CDRWFLASH_FAKE_SIGNAL      "SIGNAL OPCODE N,...": the signal comes while
//                              the Nth command of that opcode runs
//   CDRWFLASH_FAKE_REAL_PC     set: the PC shows no sign of an emulator
//                              (else it is one: the drives are simulated)
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/drives/machine_file.h"
#include "platform/host/files.h"
#include "platform/host/settings.h"
#include "platform/rehearsal/test_firmware.h"
#include "platform/sg/drives.h"
#include "platform/sg/fake/fake_bus.h"
#include "platform/sg/program.h"

namespace {

const char *env(const char *name) {
  const char *value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

bool rehearsal::running_on_emulator() { return env("CDRWFLASH_FAKE_REAL_PC") == nullptr; }

int main(int argc, char *argv[]) {
  std::string error;
  std::optional<host::Settings> settings = host::settings_from_environment(error);
  if (!settings) {
    std::cerr << "cdrwflash-sg-fake: " << error << '\n';
    return 2;
  }
  std::optional<sim::MachineConfig> config =
      settings->machine_file.empty() ? sim::default_machine() : sim::load_machine_file(settings->machine_file, error);
  if (!config) {
    std::cerr << "cdrwflash-sg-fake: " << error << '\n';
    return 2;
  }

  sg::ProgramHost host(*settings);
  if (!config->unreadable_file.empty()) host.files().make_unreadable(config->unreadable_file, config->unreadable_from);
  sim::Hardware hw(host.clock(), *config, *settings);
  sgtest::FakeBus bus(host.clock(), hw);
  if (const char *e = env("CDRWFLASH_FAKE_OPEN_ERRNO")) bus.open_errno = std::atoi(e);
  if (const char *l = env("CDRWFLASH_FAKE_LIMIT")) bus.reserved_limit = std::atoi(l);
  if (const char *b = env("CDRWFLASH_FAKE_BLOCK_BUSY")) bus.block_busy = std::string(b) == "1";
  if (const char *list = env("CDRWFLASH_FAKE_SIGNAL")) {
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
      int signal = 0, opcode = 0, nth = 0;
      if (std::sscanf(item.c_str(), "%i %i %i", &signal, &opcode, &nth) != 3) {
        std::cerr << "cdrwflash-sg-fake: CDRWFLASH_FAKE_SIGNAL: \"" << item << "\" is not SIGNAL OPCODE N\n";
        return 2;
      }
      bus.signals.push_back({signal, static_cast<uint8_t>(opcode), nth});
    }
  }
  const char *mounts = env("CDRWFLASH_FAKE_MOUNTS");

  sg::Drives drives(bus.cd_nodes(), sgtest::FakeBus::calls(), mounts ? mounts : "/dev/null", host::say_on_screen);
  const char *block = env("CDRWFLASH_FAKE_BLOCK");
  drives.set_system("", block ? block : "");
  return sg::run_program(host, drives, argc, argv);
}
