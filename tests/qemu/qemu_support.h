// What the QEMU boots share: running programs, reading their transcripts the
// way the two PCs are compared, and starting QEMU's PC with a set of IDE
// devices, a USB stick, a kernel and its modules.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/subprocess.h"

namespace qemutest {

namespace fs = std::filesystem;

// Every QEMU run ends by itself within seconds; this bounds a hung one.
inline constexpr const char *kQemuSeconds = "90";
inline constexpr const char *kSimSeconds = "60";

using support::find_in_path;
using support::normalise;
using support::read_file;
using support::run;
using support::write_file;

// isa-debug-exit ends QEMU with (value << 1) | 1.
int qemu_code_for(int status);

// The same run on the simulated PC in `work`: `program` with `args` and the
// machine file; its transcript lands in sim.txt, its standard error in
// sim-errors.txt. Returns its status.
int run_simulated(const std::string &program, const fs::path &work, const fs::path &machine,
                  const std::vector<std::string> &args);

// A QEMU run's transcript `qemu` and exit code against what they should be:
// the expected transcript, QEMU's code for `status`, nothing on the debug
// console, and the transcript and status of the simulated PC's run in
// `work` (run_simulated, `sim_status`).
void expect_same_run(const fs::path &work, const std::string &qemu, int code, const std::string &expected,
                     const std::string &sim_program, int sim_status, int status);

// An empty folder `name` under `root`.
fs::path fresh_work(const fs::path &root, const std::string &name);

struct Device {
  int position;      // 0 primary master ... 3 secondary slave; none for "usb"
  const char *kind;  // "hd", "cd" or "usb" (a stick on an EHCI controller)
  std::string medium = {};  // a disc or disk image in the work folder, if any
  bool boot = false;        // the BIOS boots from it first
};

class Qemu {
 public:
  static std::string binary();

  // Boots `kernel` in a PC of these devices (no kernel: the BIOS boots from
  // its disks); the serial transcript lands in serial.txt of `work`, the
  // kernel's remarks on QEMU's debug console in debugcon.txt. Returns QEMU's
  // exit code (124: timed out).
  // `input`, when given, is what arrives on COM1. QEMU's trace events
  // `trace`, when given, land in trace.txt.
  static int boot(const fs::path &kernel, const fs::path &work, const std::vector<Device> &devices,
                  const std::vector<std::string> &args, const std::vector<std::string> &modules,
                  const std::string &input = {}, const std::vector<std::string> &trace = {});

  // Boots from the devices as `boot` does, and sends `keys` to COM1 once
  // the serial transcript holds `prompt` (or never, when it does not come).
  static int boot_and_type(const fs::path &work, const std::vector<Device> &devices, const std::string &prompt,
                           const std::string &keys);

 private:
  static std::vector<std::string> command(const fs::path &kernel, const fs::path &work,
                                          const std::vector<Device> &devices, const std::vector<std::string> &args,
                                          const std::vector<std::string> &modules);
};

}  // namespace qemutest
