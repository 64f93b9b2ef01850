/*
 * Builds QEMU command lines from lists of devices, runs the machines and sets what they write on
 * the serial port against a run of the simulated PC. A machine either runs to its end in one call
 * or lives on as a session, whose serial text is watched while keys are typed. The parts meet in
 * the work folder: QEMU runs there, relative names in its options are resolved there, and the
 * transcripts and logs are read back from there. Keys for the emulated keyboard and drives plugged
 * in later go over a QMP socket instead.
 */
#include "qemu/qemu_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace qemutest {

// The isa-debug-exit device ends QEMU with (value << 1) | 1, so status 0 arrives as 1 and status 1
// as 3. The mask is there because an exit code has only eight bits.
int qemu_code_for(int status) { return ((status << 1) | 1) & 0xFF; }

// Leaves its output in sim.txt and sim-errors.txt, which expect_same_run reads, so it has to run
// first and in the same work folder. timeout sends a TERM after kSimSeconds and a KILL five
// seconds later.
int run_simulated(const std::string &program, const fs::path &work, const fs::path &machine,
                  const std::vector<std::string> &args, const fs::path &input) {
  std::vector<std::string> cmd = {"timeout", "-k", "5", kSimSeconds, program};
  cmd.insert(cmd.end(), args.begin(), args.end());
  return run(cmd, work,
             {{"CDRWFLASH_MACHINE", machine.string()}, {"CDRWFLASH_SPEED", "max"}, {"CDRWFLASH_TIME_LIMIT", "600"}},
             work / "sim.txt", input, work / "sim-errors.txt");
}

// qemu must already be normalised, since the simulated PC's text is normalised before the two are
// compared. code is QEMU's raw exit code, while status and sim_status are the program's own. These
// are EXPECTs, so one failing run shows all its differences.
void expect_same_run(const fs::path &work, const std::string &qemu, int code, const std::string &expected,
                     const std::string &sim_program, int sim_status, int status) {
  EXPECT_EQ(qemu, expected) << "the transcript under QEMU (" << (work / "serial.txt") << ")";
  EXPECT_EQ(code, qemu_code_for(status)) << "QEMU's exit code for status " << status;
  EXPECT_EQ(read_file(work / "debugcon.txt"), "") << "the machine was not left as found";
  EXPECT_EQ(normalise(read_file(work / "sim.txt"), sim_program), qemu) << "the simulated PC differs from QEMU";
  EXPECT_EQ(sim_status, status) << "the simulated PC's status";
  EXPECT_EQ(read_file(work / "sim-errors.txt"), "") << "the simulated PC's standard error";
}

// why is set only when the answer is true.
bool kernel_boot_skipped(bool have_kernel, std::string &why) {
  if (!have_kernel) {
    why = "the bare-PC kernel is not built here (it needs clang++ and ld.lld)";
    return true;
  }
  if (Qemu::binary().empty()) {
    why = "qemu-system-i386 is not installed (Debian package qemu-system-x86)";
    return true;
  }
  return false;
}

// Returns false and leaves transcript alone when the screen was never cleared.
bool booted_by_grub(const fs::path &work, std::string &transcript) {
  std::string serial = normalise(read_file(work / "serial.txt"), "cdrwflash.elf");
  const std::string cleared = "\x1b[H\x1b[J\x1b[1;1H";
  // The last clearing counts: what the boot loader wrote before it, earlier clearings included, is
  // cut off.
  size_t at = serial.rfind(cleared);
  if (at == std::string::npos) return false;
  transcript = serial.substr(at + cleared.size());
  return true;
}

// What an earlier run left under the same name is deleted, so an old transcript cannot pass for a
// new one.
fs::path fresh_work(const fs::path &root, const std::string &name) {
  fs::path work = root / name;
  fs::remove_all(work);
  fs::create_directories(work);
  return work;
}

// With several .iso files the first one listed is taken, in no fixed order. A missing folder sets
// ec and ends the loop at once, giving an empty path.
fs::path boot_image(const fs::path &dist) {
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(dist, ec))
    if (entry.path().extension() == ".iso") return entry.path();
  return {};
}

// Callers take an empty path to mean that QEMU is not installed.
std::string Qemu::binary() { return find_in_path("qemu-system-i386"); }

namespace {

// QEMU's options for `devices`: IDE positions on the PC, AHCI ports on Q35
// (`q35`). Returns whether one of them is the one to boot from.
bool add_devices(std::vector<std::string> &cmd, const fs::path &work, const std::vector<Device> &devices, bool q35) {
  // The USB and SCSI controllers are added once, before the first device that needs them; later
  // devices share them.
  bool usb = false;
  bool scsi = false;
  bool boot_device = false;
  int n = 0;
  for (const Device &d : devices) {
    // Ids follow the list order, d0, d1 and so on. The id ties each -drive to its -device and also
    // names a blank disk's image.
    std::string id = "d" + std::to_string(n++);
    // On the PC a position is a channel and a unit: 3 gives bus ide.1, unit 1. On Q35 each port is
    // a bus of its own, so 3 gives ide.3.
    std::string where = q35 ? ",bus=ide." + std::to_string(d.position)
                            : ",bus=ide." + std::to_string(d.position / 2) + ",unit=" + std::to_string(d.position % 2);
    std::string boot = d.boot ? ",bootindex=0" : "";
    boot_device = boot_device || d.boot;
    std::string kind = d.kind;
    if ((kind == "usb" || kind == "usb-cd" || kind == "usb-hub-cd") && !usb) {
      // QEMU's hub is a full-speed device, which EHCI alone cannot take.
      cmd.insert(cmd.end(), {"-device", q35 || kind == "usb-hub-cd" ? "qemu-xhci,id=usb" : "usb-ehci,id=usb"});
      usb = true;
    }
    if (kind == "usb") {
      cmd.insert(cmd.end(), {"-drive", "if=none,id=" + id + ",file=" + d.medium + ",format=raw", "-device",
                             "usb-storage,bus=usb.0,drive=" + id + boot});
    } else if (kind == "usb-cd") {
      // A -drive without a file is a CD drive with no disc in it. usb-bot carries the SCSI drive,
      // whose bus is named after the bridge's id.
      cmd.insert(cmd.end(),
                 {"-device", "usb-bot,id=" + id + "bot,bus=usb.0", "-drive", "if=none,id=" + id + ",media=cdrom",
                  "-device", "scsi-cd,drive=" + id + ",bus=" + id + "bot.0"});
    } else if (kind == "usb-hub-cd") {
      // Behind a hub of its own on the controller's last port: enumerated
      // only once the hub is, and its ports are powered.
      cmd.insert(cmd.end(),
                 {"-device", "usb-hub,id=" + id + "hub,bus=usb.0,port=4", "-device",
                  "usb-bot,id=" + id + "bot,bus=usb.0,port=4.1", "-drive", "if=none,id=" + id + ",media=cdrom",
                  "-device", "scsi-cd,drive=" + id + ",bus=" + id + "bot.0"});
    } else if (kind == "scsi-cd") {
      if (!scsi) cmd.insert(cmd.end(), {"-device", "lsi53c895a,id=scsi"});
      scsi = true;
      cmd.insert(cmd.end(),
                 {"-drive", "if=none,id=" + id + ",media=cdrom", "-device", "scsi-cd,drive=" + id + ",bus=scsi.0"});
    } else if (kind == "hd") {
      std::string image = d.medium;
      if (image.empty()) {
        // A relative name works because QEMU is started in the work folder. The file must exist
        // before resize_file can grow it.
        image = id + ".img";
        write_file(work / image, "");
        fs::resize_file(work / image, 4 << 20);  // a blank 4 MiB disk
      }
      cmd.insert(cmd.end(), {"-drive", "if=none,id=" + id + ",file=" + image + ",format=raw", "-device",
                             "ide-hd,drive=" + id + where + boot});
    } else {
      // Any kind not matched above ends here as an IDE CD drive. Without a medium it is empty;
      // with one the disc is opened read-only.
      std::string disc = d.medium.empty() ? "" : ",file=" + d.medium + ",format=raw,readonly=on";
      cmd.insert(cmd.end(), {"-drive", "if=none,id=" + id + ",media=cdrom" + disc, "-device",
                             "ide-cd,drive=" + id + where + ",ver=2.5+" + boot});
    }
  }
  return boot_device;
}

// Debian's OVMF (package ovmf): the code, and the variables each run gets a
// copy of.
constexpr const char *kOvmfDir = "/usr/share/OVMF";
// Code and variables belong together, so both names are chosen at once.
struct Ovmf {
  const char *code;
  const char *vars;
};
// Any firmware but uefi_secure gets the plain pair, so callers must deal with bios first.
Ovmf ovmf(Firmware firmware) {
  if (firmware == Firmware::uefi_secure) return {"OVMF_CODE_4M.secboot.fd", "OVMF_VARS_4M.ms.fd"};
  return {"OVMF_CODE_4M.fd", "OVMF_VARS_4M.fd"};
}

}  // namespace

std::vector<std::string> Qemu::command(const fs::path &kernel, const fs::path &work, const std::vector<Device> &devices,
                                       const std::vector<std::string> &args, const std::vector<std::string> &modules,
                                       const std::vector<std::string> &trace, const char *seconds) {
  // timeout bounds a hung machine, and -no-reboot makes a guest's reset end QEMU instead of
  // starting the system again.
  std::vector<std::string> cmd = {"timeout",
                                  "-k",
                                  "5",
                                  seconds,
                                  binary(),
                                  "-M",
                                  "pc",
                                  "-accel",
                                  "tcg",
                                  "-nodefaults",
                                  "-vga",
                                  "std",
                                  "-display",
                                  "none",
                                  "-no-reboot",
                                  "-monitor",
                                  "none",
                                  "-device",
                                  "isa-debug-exit,iobase=0xf4,iosize=0x04",
                                  "-debugcon",
                                  "file:debugcon.txt"};
  bool boot_device = add_devices(cmd, work, devices, false);
  // A device marked for booting has its own bootindex; failing both that and a kernel, the order
  // falls to the CD drive.
  if (!kernel.empty()) {
    cmd.insert(cmd.end(), {"-kernel", kernel.string()});
  } else if (!boot_device) {
    cmd.insert(cmd.end(), {"-boot", "d"});
  }
  std::string line;
  // Words are joined with single spaces, so an argument with a space in it must bring its own
  // quotes.
  for (const auto &a : args) line += (line.empty() ? "" : " ") + a;
  if (!line.empty()) cmd.insert(cmd.end(), {"-append", line});
  std::string initrd;
  // QEMU splits -initrd at commas into modules. "@kernel" stands for the kernel's own path:
  // {"@kernel", "a.bin"} becomes the kernel's path, a comma and a.bin.
  for (const auto &m : modules) initrd += (initrd.empty() ? "" : ",") + (m == "@kernel" ? kernel.string() : m);
  if (!initrd.empty()) cmd.insert(cmd.end(), {"-initrd", initrd});
  for (const std::string &event : trace) cmd.insert(cmd.end(), {"-trace", "enable=" + event + ",file=trace.txt"});
  return cmd;
}

// Blocks until QEMU ends. With or without input the transcript lands in serial.txt, so readers
// need not know which way was taken.
int Qemu::boot(const fs::path &kernel, const fs::path &work, const std::vector<Device> &devices,
               const std::vector<std::string> &args, const std::vector<std::string> &modules, const std::string &input,
               const std::vector<std::string> &trace) {
  std::vector<std::string> cmd = command(kernel, work, devices, args, modules, trace);
  if (input.empty()) {
    cmd.insert(cmd.end(), {"-serial", "file:serial.txt"});
    return run(cmd, work, {});
  }
  // COM1 on QEMU's standard input and output.
  write_file(work / "input.txt", input);
  cmd.insert(cmd.end(), {"-serial", "stdio"});
  return run(cmd, work, {}, work / "serial.txt", work / "input.txt");
}

// An empty answer means the machine can be run; otherwise it is the reason to give for skipping.
// The BIOS needs no files beyond QEMU.
std::string Qemu::missing(Firmware firmware) {
  if (find_in_path("qemu-system-x86_64").empty())
    return "qemu-system-x86_64 is not installed (Debian package qemu-system-x86)";
  if (firmware == Firmware::bios) return {};
  Ovmf files = ovmf(firmware);
  for (const char *name : {files.code, files.vars})
    if (!fs::exists(fs::path(kOvmfDir) / name))
      return std::string(kOvmfDir) + "/" + name + " is missing (Debian package ovmf)";
  return {};
}

// The work folder must exist, as the UEFI variables are copied into it here. No serial port is
// set: QemuSession adds one.
std::vector<std::string> Qemu::pc_command(Firmware firmware, const fs::path &work, const std::vector<Device> &devices,
                                          bool exit_device, bool reboot_ends) {
  bool q35 = firmware != Firmware::bios;
  std::string machine = firmware == Firmware::uefi_secure ? "q35,smm=on" : (q35 ? "q35" : "pc");
  std::vector<std::string> cmd = {
      "timeout", "-k",          "5",      kSessionSeconds, find_in_path("qemu-system-x86_64"),
      "-M",      machine,       "-accel", "tcg",           "-m",
      "512",     "-nodefaults", "-vga",   "std",           "-display",
      "none",    "-monitor",    "none"};
  // Without this a guest's reset starts the machine again within the same QEMU process.
  if (reboot_ends) cmd.push_back("-no-reboot");
  if (exit_device) cmd.insert(cmd.end(), {"-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"});
  if (q35) {
    Ovmf files = ovmf(firmware);
    // The firmware writes to its variables, so a fresh copy replaces any earlier one and no boot
    // entry carries over.
    fs::copy_file(fs::path(kOvmfDir) / files.vars, work / "ovmf-vars.fd", fs::copy_options::overwrite_existing);
    // With smm=on above, this lets only code in system management mode write the flash, which the
    // secure boot build relies on.
    if (firmware == Firmware::uefi_secure)
      cmd.insert(cmd.end(), {"-global", "driver=cfi.pflash01,property=secure,value=on"});
    cmd.insert(cmd.end(),
               {"-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + (fs::path(kOvmfDir) / files.code).string(),
                "-drive", "if=pflash,format=raw,unit=1,file=ovmf-vars.fd"});
  }
  add_devices(cmd, work, devices, q35);
  return cmd;
}

QemuSession::QemuSession(const fs::path &work, const std::vector<Device> &devices,
                         const std::vector<std::string> &trace, const char *seconds)
    : QemuSession(work, Qemu::command({}, work, devices, {}, {}, trace, seconds)) {}

// cmd must begin with timeout, since stop signals that process. Keys go in through a pipe, and the
// serial output goes to serial.txt.
QemuSession::QemuSession(const fs::path &work, std::vector<std::string> cmd) : work_(work) {
  cmd.insert(cmd.end(), {"-serial", "stdio"});
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  // If the child inherited the writing end, closing it here would not end QEMU's input.
  fcntl(pipe_fds[1], F_SETFD, FD_CLOEXEC);
  // This holds for the whole test process: a write to a dead QEMU fails, and type returns false.
  std::signal(SIGPIPE, SIG_IGN);  // QEMU may end before the keys go
  write_file(work / "serial.txt", "");
  pid_ = support::start(cmd, work, {}, work / "serial.txt", "/dev/fd/" + std::to_string(pipe_fds[0]));
  // The read end had to stay open until the start, as it is passed by its number. With this copy
  // closed, only the child's side keeps the pipe readable.
  close(pipe_fds[0]);
  input_ = pipe_fds[1];
}

QemuSession::~QemuSession() {
  stop();
  if (input_ >= 0) close(input_);
}

// A process can be reaped only once, so its code is kept in code_, which is negative until then. A
// session that failed to start or ended by a signal counts as 255.
bool QemuSession::running() {
  int status = 0;
  if (code_ < 0 && (pid_ < 0 || waitpid(pid_, &status, WNOHANG) == pid_))
    code_ = pid_ >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  return code_ < 0;
}

bool QemuSession::wait_for(const std::string &text, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    bool ended = !running();  // looked at first, so what it wrote before its end is read
    size_t at = read_file(work_ / "serial.txt").find(text, seen_);
    if (at != std::string::npos) {
      // The next search starts after this match, so waiting twice for the same prompt needs it to
      // appear twice.
      seen_ = at + text.size();
      return true;
    }
    if (ended) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool QemuSession::type(const std::string &keys) {
  return input_ >= 0 && write(input_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

// Blocks until the end; later calls return the kept code without touching the process again.
int QemuSession::wait() {
  if (code_ < 0) {
    int code = pid_ >= 0 ? support::wait_for(pid_) : -1;
    code_ = code < 0 ? 255 : code;  // 255: ended by a signal (stop)
  }
  return code_;
}

int QemuSession::stop() {
  // Once code_ is set the process has been reaped and its number may belong to another, so no
  // signal is sent.
  if (code_ < 0 && pid_ >= 0) kill(pid_, SIGTERM);  // timeout hands it on to QEMU
  return wait();
}

Keyboard::Keyboard(const fs::path &socket_path) {
  fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
  if (connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return;
  // QMP takes no other command before this one. The greeting sent on connecting holds no "return",
  // so command reads past it.
  connected_ = command(R"({"execute":"qmp_capabilities"})");
}

Keyboard::~Keyboard() { close(fd_); }

// The keys go down together as one chord: {"ctrl", "c"} is Ctrl-C, not two strokes.
bool Keyboard::press(const std::vector<std::string> &qcodes) {
  std::string keys;
  for (const auto &q : qcodes)
    keys += std::string(keys.empty() ? "" : ",") + R"({"type":"qcode","data":")" + q + R"("})";
  return command(R"({"execute":"send-key","arguments":{"keys":[)" + keys + "]}}");
}

bool Keyboard::plug_usb_cd(const std::string &id) {
  // QMP has no way to make a legacy drive of the CD kind: the monitor's
  // drive_add does (it answers "OK" on success, else why).
  std::string drive = "drive_add 0 if=none,id=" + id + ",media=cdrom";
  // The monitor reports its own failures inside a normal "return", so the text must be searched
  // for "OK". The device is added only once its drive exists.
  return command(R"({"execute":"human-monitor-command","arguments":{"command-line":")" + drive + R"("}})", "OK") &&
         command(R"({"execute":"device_add","arguments":{"driver":"usb-storage","bus":"usb.0","drive":")" + id +
                 R"(","id":")" + id + R"("}})");
}

// Blocks until a reply holds "return" or "error"; events that come in between are read past. A
// closed connection gives false.
bool Keyboard::command(const std::string &json, const std::string &answer) {
  std::string line = json + "\n";
  if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
  std::string got;
  char buffer[512];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    // A reply may come in several pieces, so the search runs over all that has arrived.
    got.append(buffer, static_cast<size_t>(n));
    if (got.find("\"return\"") != std::string::npos) return got.find(answer) != std::string::npos;
    if (got.find("\"error\"") != std::string::npos) return false;
  }
}

}  // namespace qemutest
