// The boot image of `make dist` under QEMU's PC (TCG, SeaBIOS), booted as a
// CD, as a USB stick and as a disk, with QEMU's CD-ROMs at other positions.
// GRUB's menu goes to COM1 ahead of the program's own transcript; what
// follows GRUB's "Booting" line is compared as the kernel's QEMU tests
// compare it: with the expected transcript and with the same PC simulated.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qemu_support.h"

namespace {

using namespace qemutest;

constexpr const char *kDefaultEntry = "Find the drive, upgrade it with the default image";
// GRUB's count-down: the menu is up and reads keys.
constexpr const char *kMenuUp = "The highlighted entry will be executed automatically in";
constexpr const char *kImage = CDRW_DIST "/cdrwflash.iso";

struct Boot {
  const char *name;
  std::vector<Device> devices;    // media: copies of the boot image in the work folder
  const char *key;                // typed at the menu (the entry's key); empty: the time-out
  std::vector<std::string> args;  // its command line, for the simulated PC
  const char *machine;            // the same PC for the simulated one, machines/
  int status;
};

// Named in test output by its name alone.
void PrintTo(const Boot &b, std::ostream *os) { *os << b.name; }

const Boot kBoots[] = {
    // El Torito from the CD drive at secondary master; both CD drives are
    // found, neither is upgradable.
    {"cd_at_secondary_master", {{1, "cd"}, {2, "cd", "cdrwflash.iso", true}}, "", {},
     "cd-1-2.toml", 1},
    // The MBR of a USB stick (the position is not used for USB).
    {"usb_stick", {{0, "cd"}, {3, "cd"}, {0, "usb", "stick.img", true}}, "", {},
     "cd-0-3.toml", 1},
    // The MBR of the disk at primary master; key 3 picks the entry for the
    // drive at secondary slave (a file of the default image), which that
    // image does not fit.
    {"disk_key_for_secondary_slave", {{0, "hd", "disk.img", true}, {1, "cd"}, {3, "cd"}}, "3",
     {"3", "firmware.bin"},
     "disk-cd-1-3.toml", 1},
    // Key r: the recovery image, loaded as a module of its own name.
    {"usb_stick_key_for_recovery", {{0, "cd"}, {3, "cd"}, {0, "usb", "stick.img", true}}, "r", {"recovery.bin"},
     "cd-0-3.toml", 1},
};

class BootImage : public testing::TestWithParam<Boot> {};

TEST_P(BootImage, TakesTheEntryAndRunsAsTheSimulatedPc) {
  if (!CDRW_HAVE_KERNEL) GTEST_SKIP() << "the bare-PC kernel is not built here (it needs clang++ and ld.lld)";
  if (Qemu::binary().empty()) GTEST_SKIP() << "qemu-system-i386 is not installed (Debian package qemu-system-x86)";
  ASSERT_TRUE(fs::exists(kImage)) << kImage << " is missing: make dist makes it";
  const Boot &b = GetParam();
  if (std::string(b.key) == "r" && !CDRW_HAVE_RECOVERY) GTEST_SKIP() << "the build makes no recovery image here";
  fs::path work = fresh_work(CDRW_MEDIA_WORK, b.name);
  for (const Device &d : b.devices)
    if (!d.medium.empty()) fs::copy_file(kImage, work / d.medium);
  // The files the entries load, for the simulated PC.
  fs::copy_file(CDRW_SERVICE_BIN, work / "service.bin");
  fs::copy_file(CDRW_EXAMPLE_IMAGE, work / "firmware.bin");
  if (CDRW_HAVE_RECOVERY) fs::copy_file(CDRW_RECOVERY_IMAGE, work / "recovery.bin");
  fs::path data = CDRW_MEDIA_DATA;
  std::string expected = read_file(data / "expected" / (std::string(b.name) + ".txt"));

  int sim_status = run_simulated(CDRW_SIM_PROGRAM, work, data / "machines" / b.machine, b.args);

  int code = *b.key ? Qemu::boot_and_type(work, b.devices, kMenuUp, b.key) : Qemu::boot({}, work, b.devices, {}, {});
  ASSERT_NE(code, 124) << "QEMU did not end within " << kQemuSeconds << " s";
  // Under GRUB the program's own path is the name of its module.
  std::string serial = normalise(read_file(work / "serial.txt"), "cdrwflash.elf");
  // GRUB clears the screen as it boots an entry; the time-out's entry is
  // named on a line of its own.
  const std::string cleared = "\x1b[H\x1b[J\x1b[1;1H";
  size_t at = serial.rfind(cleared);
  ASSERT_NE(at, std::string::npos) << "GRUB booted nothing (" << (work / "serial.txt") << ")";
  std::string qemu = serial.substr(at + cleared.size());
  if (!*b.key) {
    std::string booting = "  Booting `" + std::string(kDefaultEntry) + "'\n\n";
    ASSERT_EQ(qemu.substr(0, booting.size()), booting) << "not the default entry";
    qemu.erase(0, booting.size());
  }

  expect_same_run(work, qemu, code, expected, CDRW_SIM_PROGRAM, sim_status, b.status);
}

INSTANTIATE_TEST_SUITE_P(Media, BootImage, testing::ValuesIn(kBoots),
                         [](const testing::TestParamInfo<Boot> &param) { return param.param.name; });

}  // namespace
