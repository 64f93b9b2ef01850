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
// A boot driven over COM1 (Qemu::converse), UEFI's under TCG among them.
inline constexpr const char *kSessionSeconds = "150";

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
  int position;      // 0 primary master ... 3 secondary slave (Q35: the AHCI port); none for USB
  const char *kind;  // "hd", "cd", "usb" (a stick on USB) or "usb-cd" (a CD-ROM behind USB storage)
  std::string medium = {};  // a disc or disk image in the work folder, if any
  bool boot = false;        // the BIOS boots from it first
};

// The boot image's PCs: QEMU's PC with its BIOS (SeaBIOS), or its Q35 with
// OVMF (UEFI), there with Secure Boot enforced by OVMF's variables with
// Microsoft's keys enrolled.
enum class Firmware { bios, uefi, uefi_secure };

// One step of a conversation over COM1: once the serial transcript holds
// `expect` (after where the previous step's was), `send` is typed.
struct Step {
  std::string expect;
  std::string send;
};

struct Session {
  Firmware firmware = Firmware::bios;
  std::vector<Device> devices;
  std::vector<Step> steps;
  // Once this follows the last step's text, QEMU is stopped; empty: QEMU
  // ends by itself (a reset ends it).
  std::string stop_at = {};
  bool exit_device = true;  // isa-debug-exit
};

// What QEMU's exit code is when a session stopped it at its stop_at.
inline constexpr int kStopped = -2;

class Qemu {
 public:
  static std::string binary();

  // Why QEMU or its firmware for `firmware` is missing here, or empty.
  static std::string missing(Firmware firmware);

  // Boots the PC of `session` from its devices, with COM1 on a pipe that
  // the steps type into; the serial transcript lands in serial.txt of
  // `work`. Returns QEMU's exit code (124: timed out, kStopped). `seconds`,
  // when given, gets the time from QEMU's start to each step's text, and to
  // stop_at's.
  static int converse(const fs::path &work, const Session &session, std::vector<double> *seconds = nullptr);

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
