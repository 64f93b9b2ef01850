// A Linux guest booted by QEMU (TCG) from Debian's kernel and an initramfs of
// busybox and the statically linked programs under test. Each scenario runs
// one command in the guest, on QEMU's CD-ROMs behind PIIX IDE and AHCI; what
// the guest's init prints of it on the serial console (standard output,
// standard error, status) is compared with the expected text and, where the
// same drives exist there, with the same scenario on the simulated PC.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/subprocess.h"

namespace fs = std::filesystem;
using support::find_in_path;
using support::read_file;
using support::run;

namespace {

// A guest run takes seconds; this bounds a hung one.
constexpr const char *kQemuSeconds = "120";
constexpr const char *kSimSeconds = "60";

std::string without_cr(const std::string &text) {
  std::string out;
  for (char ch : text)
    if (ch != '\r') out += ch;
  return out;
}

struct Drive {
  const char *controller;  // "piix": slot is the IDE position 0-3; "ahci": slot is the port
  int slot;
  const char *kind = "cd";  // or "hd", a blank ATA disk
  bool disc = false;        // a CD with a small ISO 9660 disc in it
};

struct Scenario {
  const char *name;
  std::vector<Drive> drives;
  const char *who;      // "root" or "user" runs the command
  std::string command;  // in the guest's /work: the programs, service.bin, anydrive.bin
  int status;
  // The same drives on the simulated PC (tests/qemu/machines) and the
  // arguments there, when the program's output should be the same.
  const char *machine = nullptr;
  std::vector<std::string> sim_args = {};
  // The program's standard input, in the guest and on the simulated PC
  // (else none: the guest's is /dev/null).
  const char *answer = nullptr;
};

// Named in test output by its name alone.
void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

// The PIIX positions and AHCI's ports the kernel scans in this order: the
// drivers are loaded ata_piix first.
const std::vector<Drive> kMixedDrives = {{"piix", 0, "hd"}, {"piix", 2}, {"ahci", 0}};

const Scenario kScenarios[] = {
    // The guest itself: the kernel's nodes for both controllers, the disk
    // among them, and INQUIRY through SG_IO.
    {"probe", kMixedDrives, "root", "./sg_probe", 0},
    {"probe_unprivileged", kMixedDrives, "user", "./sg_probe", 1},
#if CDRW_HAVE_SG_PROGRAM
    // Four CD-ROMs, two on each controller, behind a disk the search passes
    // over: found and identified, none upgradable.
    {"detection",
     {{"piix", 0, "hd"}, {"piix", 1}, {"piix", 2}, {"ahci", 0}, {"ahci", 1}},
     "root",
     "./cdrwflash-sg",
     1,
     "four-cd.toml"},
    // A given position whose drive the image does not fit.
    {"not_upgradable",
     {{"ahci", 0}},
     "root",
     "./cdrwflash-sg 0 example.bin",
     1,
     "port-known.toml",
     {"1", "example.bin"}},
    // An image for any drive: QEMU's drive is named as one of another kind,
    // and after y the service stage runs until the drive refuses the vendor
    // upgrade page; on PIIX IDE by position, on AHCI by the node named.
    {"port_known_piix",
     {{"piix", 0, "hd"}, {"piix", 2}},
     "root",
     "./cdrwflash-sg 0 anydrive.bin",
     1,
     "port-known.toml",
     {"1", "anydrive.bin"},
     "y"},
    {"port_known_ahci",
     {{"piix", 2}, {"ahci", 0}},
     "root",
     "CDRWFLASH_DEVICES=/dev/sg1 ./cdrwflash-sg 0 anydrive.bin",
     1,
     "port-known.toml",
     {"1", "anydrive.bin"},
     "y"},
    // Without the rights to the nodes: refused, at the given position and in
    // the search alike, never taken for "no drives".
    {"unprivileged", {{"piix", 2}, {"ahci", 0}}, "user", "./cdrwflash-sg 0 anydrive.bin", 1},
    {"unprivileged_detection", {{"piix", 2}, {"ahci", 0}}, "user", "./cdrwflash-sg", 1},
    // Refused as the kernel shows them: a node named that is not a CD/DVD
    // drive (the disk), and a drive whose disc is mounted.
    {"named_disk",
     {{"piix", 0, "hd"}, {"ahci", 0}},
     "root",
     "CDRWFLASH_DEVICES=/dev/sg0 ./cdrwflash-sg 0 anydrive.bin",
     1},
    {"mounted",
     {{"ahci", 0, "cd", true}},
     "root",
     "mount -t iso9660 -o ro /dev/sr0 /mnt && echo y | ./cdrwflash-sg 0 anydrive.bin",
     1},
    // A busy Linux (busy.sh): a slow drive's commands each reach it once
    // through a resize, kill -STOP/-CONT and Ctrl-Z/fg from a terminal; the
    // media polling off for the run and put back; a disc mounted in another
    // mount namespace refused.
    {"busy", {{"ahci", 0, "cd", true}}, "root", "sh busy.sh", 0},
#endif
};

// What init printed of the command, the guest's uptime figures cut out.
struct GuestRun {
  int qemu_status = -1;
  double seconds = 0;  // QEMU's wall time
  std::string serial;
  std::string section;  // from "@@@ stdout" to "@@@ status N"
  std::string out;      // the command's standard output
  double ready = -1;    // the guest's uptime when the command started
  double done = -1;     // and when it ended
};

// The unpacked kernel when the build could make it (it starts seconds
// sooner under TCG), otherwise the package's own.
fs::path guest_kernel() {
  fs::path dir = CDRW_GUEST_KERNEL_DIR;
  return fs::exists(dir / "vmlinux") ? dir / "vmlinux" : dir / "vmlinuz";
}

GuestRun boot(const Scenario &s, const fs::path &work) {
  // loglevel=1 keeps the kernel's messages off the console; a kernel
  // panic (init gone) reboots, which ends QEMU.
  // A rehearsal: cdrwflash-sg takes the build's test firmware.
  std::string line = std::string("console=ttyS0 loglevel=1 panic=-1 CDRWFLASH_REHEARSAL=1 -- ") + s.who + " " +
                     (s.answer ? std::string("echo ") + s.answer + " | " : std::string()) + s.command;
  std::vector<std::string> cmd = {"timeout",
                                  "-k",
                                  "5",
                                  kQemuSeconds,
                                  find_in_path("qemu-system-x86_64"),
                                  "-M",
                                  "pc",
                                  "-accel",
                                  "tcg",
                                  "-m",
                                  "256",
                                  "-nodefaults",
                                  "-display",
                                  "none",
                                  "-no-reboot",
                                  "-monitor",
                                  "none",
                                  "-serial",
                                  "file:serial.txt",
                                  "-kernel",
                                  guest_kernel(),
                                  "-initrd",
                                  CDRW_GUEST_INITRAMFS,
                                  "-append",
                                  line};
  bool ahci = false;
  int n = 0;
  for (const Drive &d : s.drives) {
    std::string id = "d" + std::to_string(n++);
    std::string where = std::string(d.controller) == "piix"
                            ? "bus=ide." + std::to_string(d.slot / 2) + ",unit=" + std::to_string(d.slot % 2)
                            : "bus=ahci0." + std::to_string(d.slot);
    if (!ahci && std::string(d.controller) == "ahci") {
      cmd.insert(cmd.end(), {"-device", "ahci,id=ahci0"});
      ahci = true;
    }
    if (std::string(d.kind) == "hd") {
      std::string image = id + ".img";
      std::ofstream(work / image).close();
      fs::resize_file(work / image, 4 << 20);  // a blank 4 MiB disk
      cmd.insert(cmd.end(), {"-drive", "if=none,id=" + id + ",file=" + image + ",format=raw", "-device",
                             "ide-hd,drive=" + id + "," + where});
    } else {
      std::string disc = d.disc ? ",file=disc.iso,format=raw,readonly=on" : "";
      cmd.insert(cmd.end(), {"-drive", "if=none,id=" + id + ",media=cdrom" + disc, "-device",
                             "ide-cd,drive=" + id + "," + where + ",ver=2.5+"});
    }
  }
  GuestRun r;
  auto start = std::chrono::steady_clock::now();
  r.qemu_status = run(cmd, work, {});
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.serial = without_cr(read_file(work / "serial.txt"));
  const std::string &text = r.serial;
  size_t ready = text.find("@@@ ready ");
  if (ready != std::string::npos) r.ready = std::atof(text.c_str() + ready + 10);
  size_t from = text.find("@@@ stdout\n");
  size_t status = from == std::string::npos ? from : text.find("@@@ status ", from);
  if (status == std::string::npos) return r;
  size_t figure = text.find(' ', status + 11);  // the status's end
  size_t line_end = text.find('\n', status);
  if (figure == std::string::npos || figure > line_end) return r;
  r.done = std::atof(text.c_str() + figure + 1);
  r.section = text.substr(from, figure - from) + "\n";
  size_t err = text.find("@@@ stderr\n", from);
  r.out = text.substr(from + 11, (err == std::string::npos ? status : err) - from - 11);
  return r;
}

class LinuxGuest : public testing::TestWithParam<Scenario> {};

TEST_P(LinuxGuest, SerialTranscriptAsExpected) {
  ASSERT_FALSE(find_in_path("qemu-system-x86_64").empty())
      << "qemu-system-x86_64 is missing (Debian package qemu-system-x86: scripts/deps.sh installs it)";
  ASSERT_TRUE(fs::exists(guest_kernel()) && fs::exists(CDRW_GUEST_INITRAMFS))
      << "the guest was not built: see the build's \"Linux guest\" lines (Debian's kernel package is fetched "
         "with apt-get download)";
  const Scenario &s = GetParam();
  fs::path work = fs::path(CDRW_LINUX_WORK) / s.name;
  fs::remove_all(work);
  fs::create_directories(work);

  for (const Drive &d : s.drives) {
    if (!d.disc) continue;
    fs::create_directories(work / "disc");
    support::write_file(work / "disc" / "readme.txt", "a disc to mount\n");
    ASSERT_EQ(run({"xorriso", "-as", "mkisofs", "-quiet", "-o", "disc.iso", "disc"}, work, {}), 0)
        << "xorriso could not make the disc (Debian package xorriso)";
    break;
  }
  GuestRun guest = boot(s, work);
  ASSERT_EQ(guest.qemu_status, 0) << "QEMU did not end by itself within " << kQemuSeconds << " s (124) or failed; "
                                  << (work / "serial.txt");
  std::cout << s.name << ": QEMU ran " << guest.seconds << " s; the guest was ready at " << guest.ready
            << " s of uptime, the command took " << guest.done - guest.ready << " s\n";
  RecordProperty("qemu_seconds", std::to_string(guest.seconds));
  RecordProperty("ready_seconds", std::to_string(guest.ready));
  RecordProperty("command_seconds", std::to_string(guest.done - guest.ready));
  std::string expected = read_file(fs::path(CDRW_LINUX_DATA) / "expected" / (std::string(s.name) + ".txt"));
  EXPECT_EQ(guest.section, expected) << "the guest's serial transcript: " << (work / "serial.txt");
  EXPECT_NE(guest.section.find("@@@ status " + std::to_string(s.status) + "\n"), std::string::npos);

  if (s.machine) {
    fs::copy_file(CDRW_SERVICE_BIN, work / "service.bin");
    fs::copy_file(CDRW_ANYDRIVE_BIN, work / "anydrive.bin");
    fs::copy_file(CDRW_EXAMPLE_BIN, work / "example.bin");
    std::vector<std::string> sim_cmd = {"timeout", "-k", "5", kSimSeconds, CDRW_SIM_PROGRAM};
    sim_cmd.insert(sim_cmd.end(), s.sim_args.begin(), s.sim_args.end());
    fs::path answers;
    if (s.answer) support::write_file(answers = work / "answers.txt", std::string(s.answer) + "\n");
    int sim_status =
        run(sim_cmd, work,
            {{"CDRWFLASH_MACHINE", (fs::path(CDRW_QEMU_MACHINES) / s.machine).string()}, {"CDRWFLASH_SPEED", "max"}},
            work / "sim.txt", answers, work / "sim-errors.txt");
    EXPECT_EQ(read_file(work / "sim.txt"), guest.out) << "the simulated PC differs from the guest";
    EXPECT_EQ(sim_status, s.status) << "the simulated PC's status";
    EXPECT_EQ(read_file(work / "sim-errors.txt"), "") << "the simulated PC's standard error";
  }
}

INSTANTIATE_TEST_SUITE_P(Boot, LinuxGuest, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario> &param) { return param.param.name; });

}  // namespace
