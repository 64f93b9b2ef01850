// The boot image of `make dist` under QEMU's PC (TCG, SeaBIOS), booted as a
// CD, as a USB stick and as a disk, with QEMU's CD-ROMs at other positions,
// its GRUB menu driven over COM1 as an operator drives it. What follows the
// menu is compared as the kernel's QEMU tests compare it: with the expected
// transcript and with the same PC simulated.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "qemu/qemu_support.h"

namespace {

using namespace qemutest;

// The menu is drawn (its last entry), and reads keys.
constexpr const char *kMenuUp = "[h] Help: what each entry does, what to do after a failure";
// GRUB's command line, from the menu's c.
constexpr const char *kGrubPrompt = "grub> ";
constexpr const char *kImage = CDRW_DIST "/cdrwflash-rehearsal.iso";
// The build's firmware is test firmware: the kernel takes it only in a
// rehearsal, which the operator asks for at GRUB's command line. The menu
// never does.
constexpr const char *kRehearsal = "set cdrwflash_options=cdrwflash.rehearsal\r";

struct Boot {
  const char *name;
  std::vector<Device> devices;    // media: copies of the boot image in the work folder
  const char *key;                // typed at the menu: the entry's key
  std::vector<std::string> args;  // its command line, for the simulated PC
  const char *machine;            // the same PC for the simulated one, machines/
  const char *expected;           // the transcript
  int status;
  // Typed once QEMU's drive is named as one of another kind (the port-given
  // entries), and the simulated PC's standard input.
  const char *answer = "";
};

// Named in test output by its name alone.
void PrintTo(const Boot &b, std::ostream *os) { *os << b.name; }

// The given position's run names QEMU's drive as one of another kind; after
// y it goes into the service stage, until the drive refuses the vendor
// upgrade page; after n it ends. As the kernel's own tests of it.
constexpr const char *kPortGiven = CDRW_QEMU_DATA "/expected/port_known.txt";
constexpr const char *kPortGivenDeclined = CDRW_QEMU_DATA "/expected/port_known_declined.txt";
#define MEDIA_EXPECTED(name) CDRW_MEDIA_DATA "/expected/" name ".txt"

const Boot kBoots[] = {
    // El Torito from the CD drive at secondary master; both CD drives are
    // found, neither is upgradable.
    {"cd_at_secondary_master",
     {{1, "cd"}, {2, "cd", "cdrwflash.iso", true}},
     "u",
     {},
     "cd-1-2.toml",
     MEDIA_EXPECTED("cd_at_secondary_master"),
     1},
    // The MBR of a USB stick (the position is not used for USB).
    {"usb_stick",
     {{0, "cd"}, {3, "cd"}, {0, "usb", "stick.img", true}},
     "u",
     {},
     "cd-0-3.toml",
     MEDIA_EXPECTED("usb_stick"),
     1},
    // Key r: the recovery image, loaded as a module of its own name.
    {"usb_stick_key_for_recovery",
     {{0, "cd"}, {3, "cd"}, {0, "usb", "stick.img", true}},
     "r",
     {"recovery.bin"},
     "cd-0-3.toml",
     MEDIA_EXPECTED("usb_stick_key_for_recovery"),
     1},
    // Keys 0-3: the recovery image for the drive at that position, which the
    // port-given path lets through whatever the drive's revision.
    {"usb_stick_key_for_primary_master",
     {{0, "cd"}, {3, "cd"}, {0, "usb", "stick.img", true}},
     "0",
     {"0", "recovery.bin"},
     "cd-0-3.toml",
     kPortGiven,
     1,
     "y\n"},
    {"usb_stick_key_for_primary_slave",
     {{1, "cd"}, {2, "cd"}, {0, "usb", "stick.img", true}},
     "1",
     {"1", "recovery.bin"},
     "cd-1-2.toml",
     kPortGiven,
     1,
     "y\n"},
    {"usb_stick_key_for_secondary_master",
     {{1, "cd"}, {2, "cd"}, {0, "usb", "stick.img", true}},
     "2",
     {"2", "recovery.bin"},
     "cd-1-2.toml",
     kPortGiven,
     1,
     "y\n"},
    // The answer n: nothing more reaches the drive.
    {"usb_stick_key_for_primary_slave_declined",
     {{1, "cd"}, {2, "cd"}, {0, "usb", "stick.img", true}},
     "1",
     {"1", "recovery.bin"},
     "cd-1-2.toml",
     kPortGivenDeclined,
     0,
     "n\n"},
    // The MBR of the disk at primary master.
    {"disk_key_for_secondary_slave",
     {{0, "hd", "disk.img", true}, {1, "cd"}, {3, "cd"}},
     "3",
     {"3", "recovery.bin"},
     "disk-cd-1-3.toml",
     kPortGiven,
     1,
     "y\n"},
};

bool skip_reason(std::string &why) { return kernel_boot_skipped(CDRW_HAVE_KERNEL, why); }

// A work folder with the boot image on each medium the devices name.
fs::path media_work(const std::string &name, const std::vector<Device> &devices) {
  fs::path work = fresh_work(CDRW_MEDIA_WORK, name);
  for (const Device &d : devices)
    if (!d.medium.empty()) fs::copy_file(kImage, work / d.medium);
  return work;
}

// At the menu: c, the rehearsal at GRUB's command line, Esc back to the menu.
bool ask_for_rehearsal(QemuSession &qemu) {
  return qemu.wait_for(kMenuUp) && qemu.type("c") && qemu.wait_for(kGrubPrompt) && qemu.type(kRehearsal) &&
         qemu.wait_for(kGrubPrompt) && qemu.type("\x1b") && qemu.wait_for(kMenuUp);
}

class BootImage : public testing::TestWithParam<Boot> {};

TEST_P(BootImage, TakesTheEntryAndRunsAsTheSimulatedPc) {
  std::string why;
  if (skip_reason(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(fs::exists(kImage)) << kImage << " is missing: make dist makes it";
  const Boot &b = GetParam();
  fs::path work = media_work(b.name, b.devices);
  // The files the entries load, for the simulated PC.
  fs::copy_file(CDRW_SERVICE_BIN, work / "service.bin");
  fs::copy_file(CDRW_RECOVERY_IMAGE, work / "recovery.bin");
  std::string expected = read_file(b.expected);

  write_file(work / "answers.txt", b.answer);
  int sim_status = run_simulated(CDRW_SIM_PROGRAM, work, fs::path(CDRW_MEDIA_DATA) / "machines" / b.machine, b.args,
                                 work / "answers.txt");

  int code;
  {
    QemuSession qemu(work, b.devices, {"ide_atapi_cmd"});
    ASSERT_TRUE(ask_for_rehearsal(qemu)) << "no menu, or no GRUB command line (" << (work / "serial.txt") << ")";
    qemu.type(b.key);
    if (*b.answer != '\0') {
      ASSERT_TRUE(qemu.wait_for("Not a known CDRW drive: ")) << "no question (" << (work / "serial.txt") << ")";
      qemu.type(b.answer);
    }
    code = qemu.wait();
  }
  if (std::string(b.answer) == "n\n") {
    // No MODE SELECT (the vendor upgrade page) ever reached a drive: the
    // operation code ends each of QEMU's ide_atapi_cmd lines.
    std::istringstream lines(read_file(work / "trace.txt"));
    for (std::string line; std::getline(lines, line);)
      EXPECT_NE(line.substr(line.rfind(' ') + 1), "0x55") << line << " in " << (work / "trace.txt");
  }
  ASSERT_NE(code, 124) << "QEMU did not end within " << kQemuSeconds << " s";
  std::string qemu;
  ASSERT_TRUE(booted_by_grub(work, qemu)) << "GRUB booted nothing (" << (work / "serial.txt") << ")";

  expect_same_run(work, qemu, code, expected, CDRW_SIM_PROGRAM, sim_status, b.status);
}

INSTANTIATE_TEST_SUITE_P(Media, BootImage, testing::ValuesIn(kBoots),
                         [](const testing::TestParamInfo<Boot> &param) { return param.param.name; });

// What GRUB showed on COM1, as plain lines: a cleared screen as a line
// "----", a cursor movement to another row as a line end, other escape
// sequences taken out, trailing blanks dropped, blank lines one at most
// (and no blank line after a clearing).
std::string plain_text(const std::string &serial) {
  static const std::regex cleared("\x1b\\[H\x1b\\[J");
  static const std::regex row_move("\x1b\\[[0-9]+;[0-9]+H");
  static const std::regex other("\x1b\\[[0-9;?]*[A-Za-z]|\r");
  static const std::regex trailing(" +\n");
  static const std::regex blank_lines("\n\n\n+");
  static const std::regex clears("(----\n\n?)+");
  std::string text = std::regex_replace(serial, cleared, "\n----\n");
  text = std::regex_replace(std::regex_replace(text, row_move, "\n"), other, "");
  text = std::regex_replace(std::regex_replace(text + "\n", trailing, "\n"), blank_lines, "\n\n");
  text = std::regex_replace(text, clears, "----\n");
  return text.substr(text.find_first_not_of('\n'));
}

// The first entry says what these media are; [h] is the help, three pages.
// Both over COM1, each page left with Enter, and back to the menu.
TEST(BootMenu, TitleEntryAndHelpScreen) {
  std::string why;
  if (skip_reason(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(fs::exists(kImage)) << kImage << " is missing: make dist makes it";
  std::vector<Device> devices = {{0, "usb", "stick.img", true}};
  fs::path work = media_work("help_screen", devices);
  QemuSession qemu(work, devices);
  const char *kBack = "Press Enter to return to the menu.";
  std::vector<size_t> marks;  // where each page starts and ends in the transcript
  auto mark = [&] { marks.push_back(read_file(work / "serial.txt").size()); };
  ASSERT_TRUE(qemu.wait_for(kMenuUp));
  mark();
  // The title entry is the one the menu highlights first.
  qemu.type("\r");
  ASSERT_TRUE(qemu.wait_for(kBack)) << "no media page";
  mark();
  qemu.type("\r");
  ASSERT_TRUE(qemu.wait_for(kMenuUp)) << "not back at the menu";
  mark();
  qemu.type("h");
  ASSERT_TRUE(qemu.wait_for("Press Enter for page 2.")) << "no help page";
  qemu.type("\r");
  ASSERT_TRUE(qemu.wait_for("Press Enter for page 3.")) << "no second help page";
  qemu.type("\r");
  ASSERT_TRUE(qemu.wait_for(kBack)) << "no third help page (the Linux entries)";
  mark();
  qemu.type("\r");
  ASSERT_TRUE(qemu.wait_for(kMenuUp)) << "not back at the menu";
  qemu.stop();

  std::string serial = read_file(work / "serial.txt");
  std::string pages = plain_text(serial.substr(marks[0], marks[1] - marks[0]) + "\x1b[H\x1b[J" +
                                 serial.substr(marks[2], marks[3] - marks[2]));
  EXPECT_EQ(pages, read_file(CDRW_MEDIA_DATA "/expected/menu_pages.txt")) << (work / "serial.txt");
}

// QEMU's IDE commands in its trace so far.
int ide_commands(const fs::path &work) {
  std::istringstream trace(read_file(work / "trace.txt"));
  int n = 0;
  for (std::string line; std::getline(trace, line);)
    n += line.find("ide_exec_cmd") != std::string::npos || line.find("ide_atapi_cmd") != std::string::npos;
  return n;
}

// Without the rehearsal the kernel takes the build's test firmware for what
// it is: the default image is refused before the search, status 1, the PC
// as found, and no IDE command follows the menu (the stick is on USB).
TEST(BootMenu, TestFirmwareIsRefusedWithoutTheRehearsal) {
  std::string why;
  if (skip_reason(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(fs::exists(kImage)) << kImage << " is missing: make dist makes it";
  std::vector<Device> devices = {{0, "cd"}, {3, "cd"}, {0, "usb", "stick.img", true}};
  fs::path work = media_work("refusal_without_rehearsal", devices);
  int at_menu = 0, code = 0;
  {
    QemuSession qemu(work, devices, {"ide_exec_cmd", "ide_atapi_cmd"});
    ASSERT_TRUE(qemu.wait_for(kMenuUp));
    at_menu = ide_commands(work);
    qemu.type("u");
    code = qemu.wait();
  }
  ASSERT_NE(code, 124) << "QEMU did not end within " << kQemuSeconds << " s";
  std::string shown;
  ASSERT_TRUE(booted_by_grub(work, shown)) << "GRUB booted nothing (" << (work / "serial.txt") << ")";
  EXPECT_EQ(shown, read_file(MEDIA_EXPECTED("usb_stick_refusal")));
  EXPECT_EQ(code, qemu_code_for(1));
  EXPECT_EQ(read_file(work / "debugcon.txt"), "") << "the machine was not left as found";
  EXPECT_EQ(ide_commands(work), at_menu) << "IDE commands after the menu (" << (work / "trace.txt") << ")";
}

// A stick left in a PC flashes nothing: the menu waits for a choice, and in
// 60 s QEMU's IDE devices get no command at all (the firmware's and GRUB's
// reads of the boot CD come before the menu).
TEST(BootMenu, LeftAloneSendsNothingToAnyDrive) {
  std::string why;
  if (skip_reason(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(fs::exists(kImage)) << kImage << " is missing: make dist makes it";
  std::vector<Device> devices = {{0, "cd"}, {1, "cd"}, {2, "cd", "cdrwflash.iso", true}, {3, "cd"}};
  fs::path work = media_work("left_alone", devices);
  QemuSession qemu(work, devices, {"ide_exec_cmd", "ide_atapi_cmd"}, "120");
  ASSERT_TRUE(qemu.wait_for(kMenuUp));
  int at_menu = ide_commands(work);
  EXPECT_GT(at_menu, 0) << "QEMU's trace shows not even the boot CD's reads";
  EXPECT_FALSE(qemu.wait_for("\x1b[H\x1b[J", 60)) << "GRUB booted an entry by itself";
  EXPECT_TRUE(qemu.running()) << "QEMU ended by itself";
  EXPECT_EQ(ide_commands(work), at_menu) << "commands sent while the menu waited (" << (work / "trace.txt") << ")";
}

}  // namespace
