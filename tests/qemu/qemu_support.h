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
// A boot image's PC (Qemu::pc_command), UEFI's under TCG among them.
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
// sim-errors.txt; `input`, when given, is its standard input. Returns its
// status.
int run_simulated(const std::string &program, const fs::path &work, const fs::path &machine,
                  const std::vector<std::string> &args, const fs::path &input = {});

// A QEMU run's transcript `qemu` and exit code against what they should be:
// the expected transcript, QEMU's code for `status`, nothing on the debug
// console, and the transcript and status of the simulated PC's run in
// `work` (run_simulated, `sim_status`).
void expect_same_run(const fs::path &work, const std::string &qemu, int code, const std::string &expected,
                     const std::string &sim_program, int sim_status, int status);

// Whether a kernel boot must be skipped here (no kernel built, no QEMU);
// `why` then says what is missing.
bool kernel_boot_skipped(bool have_kernel, std::string &why);

// What the program GRUB booted wrote to COM1: the serial transcript of
// `work` after GRUB's last clearing of the screen, the program's path named
// as under GRUB (its module's name, cdrwflash.elf). False when GRUB booted
// nothing.
bool booted_by_grub(const fs::path &work, std::string &transcript);

// The boot image `make dist` left in `dist` (cdrwflash.iso, or
// cdrwflash-rehearsal.iso in a rehearsal build), or empty.
fs::path boot_image(const fs::path &dist);

// An empty folder `name` under `root`.
fs::path fresh_work(const fs::path &root, const std::string &name);

struct Device {
  int position;  // 0 primary master ... 3 secondary slave (Q35: the AHCI port); none for USB or SCSI
  // "hd", "cd", "usb" (a stick on USB), "usb-cd" (a CD-ROM behind USB storage), "usb-hub-cd" (the same
  // behind a USB hub, on xHCI) or "scsi-cd" (a CD-ROM on an LSI 53C895A SCSI controller)
  const char *kind;
  std::string medium = {};  // a disc or disk image in the work folder, if any
  bool boot = false;        // the BIOS boots from it first
};

// The boot image's PCs: QEMU's PC with its BIOS (SeaBIOS), or its Q35 with
// OVMF (UEFI), there with Secure Boot enforced by OVMF's variables with
// Microsoft's keys enrolled.
enum class Firmware { bios, uefi, uefi_secure };

class Qemu {
 public:
  static std::string binary();

  // Why QEMU (qemu-system-x86_64) or its firmware for `firmware` is missing
  // here, or empty.
  static std::string missing(Firmware firmware);

  // The command line of a 64-bit PC with `firmware` that boots from its
  // devices (IDE positions on the PC, AHCI ports on Q35; USB on EHCI or
  // xHCI), ended by `timeout` after kSessionSeconds. `exit_device`: QEMU's
  // isa-debug-exit; `reboot_ends`: a reset ends QEMU.
  static std::vector<std::string> pc_command(Firmware firmware, const fs::path &work,
                                             const std::vector<Device> &devices, bool exit_device, bool reboot_ends);

  // Boots `kernel` in a PC of these devices (no kernel: the BIOS boots from
  // its disks); the serial transcript lands in serial.txt of `work`, the
  // kernel's remarks on QEMU's debug console in debugcon.txt. Returns QEMU's
  // exit code (124: timed out).
  // `input`, when given, is what arrives on COM1. QEMU's trace events
  // `trace`, when given, land in trace.txt.
  static int boot(const fs::path &kernel, const fs::path &work, const std::vector<Device> &devices,
                  const std::vector<std::string> &args, const std::vector<std::string> &modules,
                  const std::string &input = {}, const std::vector<std::string> &trace = {});

  // The command line of `boot`'s QEMU, ended by `timeout` after `seconds`,
  // with the trace events `trace` going to trace.txt.
  static std::vector<std::string> command(const fs::path &kernel, const fs::path &work,
                                          const std::vector<Device> &devices, const std::vector<std::string> &args,
                                          const std::vector<std::string> &modules,
                                          const std::vector<std::string> &trace = {},
                                          const char *seconds = kQemuSeconds);
};

// Keys pressed on QEMU's PS/2 keyboard through its QMP socket (QEMU run
// with -qmp unix:SOCKET,server=on,wait=off).
class Keyboard {
 public:
  explicit Keyboard(const fs::path &socket_path);
  ~Keyboard();
  Keyboard(const Keyboard &) = delete;
  Keyboard &operator=(const Keyboard &) = delete;
  bool connected() const { return connected_; }
  // Presses the keys together (a shift and a letter), then lets them go.
  bool press(const std::vector<std::string> &qcodes);
  // Plugs an empty CD-ROM behind USB storage into the running PC's USB
  // host controller (id "usb"), as a drive connected late.
  bool plug_usb_cd(const std::string &id);

 private:
  // Sends one command and reads up to its answer ("return" or "error"):
  // true on a "return" that holds `answer`.
  bool command(const std::string &json, const std::string &answer = "");
  int fd_ = -1;
  bool connected_ = false;
};

// QEMU's PC booted from its devices with COM1 on a pipe: the test reads the
// serial transcript (serial.txt) as it grows and types at what it shows, as
// an operator at a boot menu does. QEMU is ended when the session goes.
class QemuSession {
 public:
  QemuSession(const fs::path &work, const std::vector<Device> &devices, const std::vector<std::string> &trace = {},
              const char *seconds = kQemuSeconds);
  // QEMU as `command` has it (Qemu::command, Qemu::pc_command), COM1 added.
  QemuSession(const fs::path &work, std::vector<std::string> command);
  ~QemuSession();
  QemuSession(const QemuSession &) = delete;
  QemuSession &operator=(const QemuSession &) = delete;

  // Waits until the transcript holds `text` after what the previous wait
  // found; false when QEMU ends or `seconds` pass first.
  bool wait_for(const std::string &text, int seconds = 60);
  // Sends `keys` to COM1.
  bool type(const std::string &keys);
  // Whether QEMU still runs.
  bool running();
  // Waits for QEMU's end; its exit code (124: timed out).
  int wait();
  // Ends QEMU now; its exit code.
  int stop();

 private:
  fs::path work_;
  pid_t pid_ = -1;
  int input_ = -1;  // COM1's side of the pipe
  int code_ = -1;   // QEMU's exit code, once it ended
  size_t seen_ = 0;
};

}  // namespace qemutest
