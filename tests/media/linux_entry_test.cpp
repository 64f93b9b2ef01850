// The boot image's Linux entries under QEMU (TCG): booted by UEFI (Q35 and
// OVMF, also with Secure Boot enforced) and by BIOS (the PC and SeaBIOS),
// from the image as a CD and as a USB stick, with QEMU's CD-ROMs on AHCI,
// on PIIX IDE and behind USB storage. The menu is driven over COM1; where a
// run is a rehearsal, the test sets the switch at GRUB's command line, as an
// operator never would. What the Linux entry mirrors to COM1 between its
// drive-wait line and its own end is compared with the expected transcript
// and with the same scenario on the simulated PC, and the status it shows
// with the simulated PC's. Then a key on COM1 (in one run the PC's own
// keyboard, after a Ctrl-Alt-Del that must change nothing) restarts the PC,
// which ends QEMU. Then the bare-PC entries' end (after the program's last line a key
// restarts the PC and GRUB's menu comes again), and the help under Debian's
// signed GRUB.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qemu/qemu_support.h"

namespace {

using namespace qemutest;

// GRUB's menu is up (the main menu or a submenu) and reads keys.
constexpr const char *kMenuUp = "Use the ^ and v keys to select which entry is highlighted.";
constexpr const char *kPrompt = "grub> ";
// The Linux entry's lines around the program's run.
constexpr const char *kWaitLine = "Waiting for the drives (at most 15 s)...\n";
constexpr const char *kEnded = "\nThe program ended with status ";
constexpr const char *kRestart = "Press a key to restart.";
// The kernel's options as the Linux entries give them.
constexpr const char *kLinuxOptions = "quiet console=ttyS0,115200 console=tty0 usbcore.autosuspend=-1";

struct EntryRun {
  const char *name;
  Firmware firmware;
  std::vector<Device> devices;    // the image: medium "image"
  std::vector<std::string> keys;  // at the menu, then at each submenu
  bool rehearsal;                 // the switch set at GRUB's command line
  const char *machine;  // the same PC for the simulated one (tests/qemu/machines, machines/); none: no such run
  std::vector<std::string> sim_args;
  int status;
  // Typed on the screen's keyboard once QEMU's drive is named as one of
  // another kind (a position given); a line of the simulated PC's standard
  // input.
  const char *answer = "";
  // The PC's own keyboard: Ctrl-Alt-Del while the entry runs (it must not
  // reboot), then the key that restarts the PC on the screen, not on COM1.
  bool screen_keys = false;
  // Instead of `keys`: the kernel booted from GRUB's prompt, with these
  // words after "--".
  const char *words = nullptr;
  // A CD-ROM behind USB storage plugged in once the entry waits for the
  // drives, while the USB stick it booted from is still being scanned: a
  // drive that comes while the wait runs is found.
  bool late_usb_cd = false;
};

void PrintTo(const EntryRun &r, std::ostream *os) { *os << r.name; }

// A fresh work folder of the run's name holding a copy of the boot image as
// "image"; empty when make dist has made none.
fs::path work_with_image(const std::string &name) {
  fs::path image = boot_image(CDRW_DIST);
  if (image.empty()) return {};
  fs::path work = fresh_work(CDRW_MEDIA_WORK, name);
  fs::copy_file(image, work / "image");
  return work;
}
constexpr const char *kNoImage = "no boot image in " CDRW_DIST ": make dist makes it";

// Q35's AHCI ports and USB (xHCI); the PC's IDE positions and USB (EHCI).
const Device kStick{0, "usb", "image", true};
Device cd_image(int position) { return {position, "cd", "image", true}; }

const EntryRun kRuns[] = {
    // [a] Four CD-ROMs on AHCI, found and identified, none upgradable.
    {"uefi_usb_search",
     Firmware::uefi,
     {kStick, {0, "cd"}, {1, "cd"}, {2, "cd"}, {3, "cd"}},
     {"a"},
     true,
     "four-cd.toml",
     {},
     1},
    // [p] then [1]: the second CD/DVD drive Linux finds (the first is the
    // one the image boots from), named as a drive of another kind; after y
    // into the service stage, until QEMU's drive refuses the vendor upgrade
    // page.
    {"uefi_cd_position",
     Firmware::uefi,
     {cd_image(0), {1, "cd"}},
     {"p", "1"},
     true,
     "port-known.toml",
     {"1", "recovery.bin"},
     1,
     "y"},
    // [f] without the switch: the recovery image, test firmware in this
    // build, is refused before any drive is touched.
    {"uefi_usb_refusal", Firmware::uefi, {kStick, {0, "cd"}}, {"f"}, false, nullptr, {}, 1},
    // The same under Secure Boot: shim, signed GRUB, the signed kernel.
    {"secure_cd_search",
     Firmware::uefi_secure,
     {cd_image(0), {1, "cd"}, {2, "cd"}, {3, "cd"}},
     {"a"},
     true,
     "four-cd.toml",
     {},
     1},
    {"secure_usb_position",
     Firmware::uefi_secure,
     {kStick, {2, "cd"}},
     {"p", "0"},
     true,
     "port-known.toml",
     {"1", "recovery.bin"},
     1,
     "y"},
    // BIOS: a CD-ROM on PIIX IDE (secondary master), and one behind USB
    // storage beside the image's CD drive.
    {"bios_usb_piix_position",
     Firmware::bios,
     {kStick, {2, "cd"}},
     {"p", "0"},
     true,
     "port-known.toml",
     {"1", "recovery.bin"},
     1,
     "y",
     true},
    {"bios_cd_usb_drive_search", Firmware::bios, {cd_image(2), {0, "usb-cd"}}, {"a"}, true, "cd-1-2.toml", {}, 1},
    // One behind a USB hub: nothing of it shows in sysfs until the hub is
    // enumerated and has powered its ports, so the wait must ask the hub.
    {"bios_cd_usb_hub_drive_search",
     Firmware::bios,
     {cd_image(2), {0, "usb-hub-cd"}},
     {"a"},
     true,
     "cd-1-2.toml",
     {},
     1},
    {"bios_usb_drive_late",
     Firmware::bios,
     {kStick, {2, "cd"}},
     {"a"},
     true,
     "cd-1-2.toml",
     {},
     1,
     "",
     false,
     nullptr,
     true},
    // A CD-ROM on a SCSI controller the entry has no driver for, and one
    // behind USB storage: only the USB one is found (the entry loads the
    // drive's own modules whatever the PC's controllers ask for).
    {"bios_usb_unknown_controller",
     Firmware::bios,
     {kStick, {0, "scsi-cd"}, {0, "usb-cd"}},
     {"a"},
     true,
     "port-known.toml",
     {},
     1},
    // A word after "--" reaches the program as it was given, "*" as "*"
    // (not the names of the files beside it).
    {"bios_cd_word_as_given", Firmware::bios, {cd_image(2)}, {}, false, nullptr, {}, 1, "", false, "*"},
};

class LinuxEntry : public testing::TestWithParam<EntryRun> {};

// One step of a conversation over COM1: once the serial transcript holds
// `expect` (after what the previous step found), `send` is typed.
struct Step {
  std::string expect;
  std::string send;
};

testing::AssertionResult converse(QemuSession &qemu, const std::vector<Step> &steps) {
  for (const Step &step : steps) {
    if (!qemu.wait_for(step.expect)) return testing::AssertionFailure() << "\"" << step.expect << "\" did not come";
    if (!qemu.type(step.send)) return testing::AssertionFailure() << "QEMU ended before \"" << step.send << "\"";
  }
  return testing::AssertionSuccess();
}

// The keys that choose the entry, the switch first when the run has it.
std::vector<Step> choose(const std::vector<std::string> &keys, bool rehearsal, Firmware firmware) {
  std::vector<Step> steps;
  if (rehearsal) {
    // Under Secure Boot the kernel also says so (its messages up to init).
    std::string options =
        firmware == Firmware::uefi_secure ? "\"cdrwflash.rehearsal loglevel=7\"" : "cdrwflash.rehearsal";
    steps.push_back({kMenuUp, "c"});
    steps.push_back({kPrompt, "set cdrwflash_options=" + options + "\r"});
    steps.push_back({kPrompt, "\x1b"});
  }
  for (const std::string &key : keys) steps.push_back({kMenuUp, key});
  return steps;
}

TEST_P(LinuxEntry, RunsAsTheSimulatedPcAndRestartsOnAKey) {
  const EntryRun &r = GetParam();
  if (std::string why = Qemu::missing(r.firmware); !why.empty()) GTEST_SKIP() << why;
  fs::path work = work_with_image(r.name);
  ASSERT_FALSE(work.empty()) << kNoImage;

  std::vector<Step> steps = choose(r.keys, r.rehearsal, r.firmware);
  if (r.words) {
    steps.push_back({kMenuUp, "c"});
    steps.push_back({kPrompt, std::string("linux /boot/linux/vmlinuz ") + kLinuxOptions + " -- " + r.words + "\r"});
    steps.push_back({kPrompt, "initrd /boot/linux/initrd.img\r"});
    steps.push_back({kPrompt, "boot\r"});
  }
  {
    std::vector<std::string> command = Qemu::pc_command(r.firmware, work, r.devices, true, true);
    command.insert(command.end(), {"-qmp", "unix:qmp.sock,server=on,wait=off"});
    QemuSession qemu(work, command);
    std::unique_ptr<Keyboard> keyboard;
    auto keys = [&](std::vector<Step> before, std::vector<std::string> qcodes) {
      steps.clear();
      if (!converse(qemu, before)) return testing::AssertionFailure() << "the entry did not come that far";
      if (!keyboard) keyboard = std::make_unique<Keyboard>(work / "qmp.sock");
      if (!keyboard->connected() || !keyboard->press(qcodes)) return testing::AssertionFailure() << "no keyboard";
      return testing::AssertionSuccess();
    };
    if (r.late_usb_cd) {
      steps.push_back({"Waiting for the drives", ""});
      ASSERT_TRUE(converse(qemu, steps)) << (work / "serial.txt");
      steps.clear();
      keyboard = std::make_unique<Keyboard>(work / "qmp.sock");
      ASSERT_TRUE(keyboard->connected() && keyboard->plug_usb_cd("late")) << "the USB drive was not plugged in";
    }
    if (r.screen_keys) {
      steps.push_back({"Waiting for the drives", ""});
      ASSERT_TRUE(keys(steps, {"ctrl", "alt", "delete"})) << (work / "serial.txt");
    }
    if (*r.answer != '\0') {
      // The program reads the screen's keyboard: the answer is typed there.
      steps.push_back({"Not a known CDRW drive: ", ""});
      ASSERT_TRUE(keys(steps, {r.answer})) << (work / "serial.txt");
      ASSERT_TRUE(keyboard->press({"ret"}));
    }
    if (r.screen_keys) {
      ASSERT_TRUE(keys({{kRestart, ""}}, {"x"})) << "Ctrl-Alt-Del ended the entry (" << (work / "serial.txt") << ")";
    } else {
      steps.push_back({kRestart, "x"});
      EXPECT_TRUE(converse(qemu, steps)) << (work / "serial.txt");
    }
    int code = qemu.wait();
    ASSERT_NE(code, 124) << "QEMU did not end within " << kSessionSeconds << " s (" << (work / "serial.txt") << ")";
    EXPECT_EQ(code, 0) << "the key did not restart the PC" << (r.screen_keys ? " (the screen's keyboard)" : "");
  }

  std::string serial = normalise(read_file(work / "serial.txt"), "./cdrwflash-sg");
  size_t from = serial.rfind(kWaitLine);
  ASSERT_NE(from, std::string::npos) << "the Linux entry did not start (" << (work / "serial.txt") << ")";
  from += std::string(kWaitLine).size();
  size_t end = serial.find(kEnded, from);
  ASSERT_NE(end, std::string::npos) << "the Linux entry did not end (" << (work / "serial.txt") << ")";
  std::string transcript = serial.substr(from, end - from);
  int status = std::atoi(serial.c_str() + end + std::string(kEnded).size());
  EXPECT_NE(serial.find(kRestart, end), std::string::npos);
  if (r.firmware == Firmware::uefi_secure) {
    EXPECT_NE(serial.find("secureboot: Secure boot enabled"), std::string::npos) << "Secure Boot was off";
    EXPECT_NE(serial.find("Kernel is locked down from EFI Secure Boot"), std::string::npos);
  }

  fs::path data = CDRW_MEDIA_DATA;
  EXPECT_EQ(transcript, read_file(data / "expected" / (std::string(r.name) + ".txt")))
      << "the Linux entry's transcript (" << (work / "serial.txt") << ")";
  EXPECT_EQ(status, r.status);
  if (r.machine) {
    fs::copy_file(CDRW_SERVICE_BIN, work / "service.bin");
    fs::copy_file(CDRW_RECOVERY_IMAGE, work / "recovery.bin");
    fs::path machine = fs::exists(data / "machines" / r.machine) ? data / "machines" / r.machine
                                                                 : fs::path(CDRW_QEMU_DATA) / "machines" / r.machine;
    write_file(work / "answers.txt", std::string(r.answer) + "\n");
    int sim_status = run_simulated(CDRW_SIM_PROGRAM, work, machine, r.sim_args, work / "answers.txt");
    std::string sim = normalise(read_file(work / "sim.txt"), CDRW_SIM_PROGRAM);
    // The screen's terminal echoes the typed line; redirected input is not.
    const std::string question = "Upgrade this drive anyway (y: yes) ?";
    if (size_t at = sim.find(question); *r.answer != '\0' && at != std::string::npos)
      sim.insert(at + question.size(), std::string(r.answer) + "\n");
    EXPECT_EQ(sim, transcript) << "the simulated PC differs from the Linux entry";
    EXPECT_EQ(sim_status, status) << "the simulated PC's status";
  }
}

INSTANTIATE_TEST_SUITE_P(Media, LinuxEntry, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<EntryRun> &param) { return param.param.name; });

// [p]'s submenu opens on an entry that only shows text: p, then Enter, starts
// nothing; Enter again is back at the list.
TEST(LinuxSubmenu, OpensOnAPageOfText) {
  if (std::string why = Qemu::missing(Firmware::bios); !why.empty()) GTEST_SKIP() << why;
  fs::path work = work_with_image("linux_submenu");
  ASSERT_FALSE(work.empty()) << kNoImage;
  {
    QemuSession qemu(work, Qemu::pc_command(Firmware::bios, work, {cd_image(2)}, false, false));
    ASSERT_TRUE(converse(qemu, {{kMenuUp, "p"}, {"choose it by its number, 0 to 3", "\r"}})) << (work / "serial.txt");
    ASSERT_TRUE(qemu.wait_for("Press Enter to return to the list.")) << (work / "serial.txt");
    qemu.type("\r");
    EXPECT_TRUE(qemu.wait_for(kMenuUp)) << "not back at the list (" << (work / "serial.txt") << ")";
  }
  EXPECT_EQ(read_file(work / "serial.txt").find(kWaitLine), std::string::npos) << "an entry started";
}

// [r] without the switch: the bare-PC kernel refuses the recovery image (test
// firmware), then waits; a byte on COM1 restarts the PC, and GRUB's menu
// comes up a second time. QEMU has no exit device here, as a real PC has none.
TEST(BarePcEnd, AKeyAfterTheLastLineRestartsThePc) {
  if (!CDRW_HAVE_KERNEL) GTEST_SKIP() << "the bare-PC kernel is not built here (it needs clang++ and ld.lld)";
  if (std::string why = Qemu::missing(Firmware::bios); !why.empty()) GTEST_SKIP() << why;
  fs::path work = work_with_image("bare_pc_end");
  ASSERT_FALSE(work.empty()) << kNoImage;

  {
    QemuSession qemu(work, Qemu::pc_command(Firmware::bios, work, {cd_image(2)}, false, false));
    ASSERT_TRUE(converse(qemu, {{kMenuUp, "r"}, {kRestart, "x"}})) << (work / "serial.txt");
    EXPECT_TRUE(qemu.wait_for(kMenuUp)) << "GRUB's menu did not come again (" << (work / "serial.txt") << ")";
  }
  std::string serial = normalise(read_file(work / "serial.txt"), "cdrwflash.elf");
  EXPECT_NE(serial.find("\nThe program ended with status 1.\nPress a key to restart.\n"), std::string::npos)
      << (work / "serial.txt");
}

// [h] on a UEFI boot under Secure Boot: Debian's signed GRUB lacks some of
// GRUB's commands; the help's pages still come one after the other, and
// speak of the entries a UEFI boot has ([a], [f], [p]) only.
TEST(UefiHelp, PagesComeInTurnAndTellOfTheUefiEntries) {
  if (std::string why = Qemu::missing(Firmware::uefi_secure); !why.empty()) GTEST_SKIP() << why;
  fs::path work = work_with_image("uefi_help");
  ASSERT_FALSE(work.empty()) << kNoImage;
  const char *next = "Press Esc to go on.";
  {
    QemuSession qemu(work, Qemu::pc_command(Firmware::uefi_secure, work, {cd_image(0)}, false, true));
    ASSERT_TRUE(converse(qemu, {{kMenuUp, "h"}, {next, "\x1b"}})) << (work / "serial.txt");
    EXPECT_TRUE(qemu.wait_for("page 2 of 2: after a failure")) << (work / "serial.txt");
    EXPECT_TRUE(qemu.wait_for(next)) << (work / "serial.txt");
  }
  std::string serial = read_file(work / "serial.txt");
  EXPECT_EQ(serial.find("can't find command"), std::string::npos) << (work / "serial.txt");
  size_t help = serial.find("help, page 1 of 2: the entries");
  ASSERT_NE(help, std::string::npos) << (work / "serial.txt");
  std::string pages = serial.substr(help);
  for (const char *said : {"[a]  Finds the drives", "[f]  The same with the recovery image", "[p]  The recovery image",
                           "do not boot these media from a CD in the drive you upgrade", "Choose [f], or [p]"})
    EXPECT_NE(pages.find(said), std::string::npos) << said << " (" << (work / "serial.txt") << ")";
  for (const char *unsaid : {"[u]", "[r]", "[0] to [3]", "AHCI", "page 3"})
    EXPECT_EQ(pages.find(unsaid), std::string::npos) << unsaid << " (" << (work / "serial.txt") << ")";
}

}  // namespace
