// The bare-PC kernel booted by QEMU (TCG, its own IDE and ATAPI emulation):
// each scenario's serial transcript and exit status against the expected
// ones, and against the same scenario on the simulated PC with a machine
// file that describes QEMU's drive.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "qemu/qemu_support.h"
#include "support/vendor_firmware.h"

namespace {

using namespace qemutest;

struct Scenario {
  const char *name;
  std::vector<Device> devices;
  std::vector<std::string> args;     // after the program's own path
  std::vector<std::string> modules;  // files of the work folder; "@kernel": the kernel itself
  const char *machine;               // the same PC for the simulated one, machines/
  int status;
  // The answer to the question about a drive of another kind: typed on COM1
  // once the drive's line shows; the simulated PC's standard input.
  const char *answer = "";
};

// Named in test output by its name alone.
void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

const Scenario kScenarios[] = {
    // An ATA disk and QEMU's CD-ROM: found, identified, not upgradable.
    {"detection", {{0, "hd"}, {2, "cd"}}, {}, {"@kernel"}, "detection.toml", 1},
    // Every position: both channels' interrupts, masters and slaves.
    {"four_cd_drives", {{0, "cd"}, {1, "cd"}, {2, "cd"}, {3, "cd"}}, {}, {"@kernel"}, "four-cd.toml", 1},
    // The position given: INQUIRY names a drive of another kind, and the
    // operator's y lets the service stage run until QEMU's drive refuses
    // the vendor upgrade page.
    {"port_known", {{1, "cd"}}, {"1", "anydrive.bin"}, {"service.bin", "anydrive.bin"}, "port-known.toml", 1, "y\n"},
    // The same drive, and the answer n: nothing more is sent.
    {"port_known_declined",
     {{1, "cd"}},
     {"1", "anydrive.bin"},
     {"service.bin", "anydrive.bin"},
     "port-known.toml",
     0,
     "n\n"},
    // The position given, but nothing there: INQUIRY runs out of time.
    {"port_without_drive", {{1, "cd"}}, {"3", "anydrive.bin"}, {"service.bin", "anydrive.bin"}, "port-known.toml", 1},
    // A named image that was not loaded as a module.
    {"image_not_loaded", {{1, "cd"}}, {"missing.bin"}, {"service.bin"}, "port-known.toml", 1},
    {"help", {{0, "hd"}}, {"/?"}, {}, "no-cd.toml", 0},
    {"no_cd_drive", {{0, "hd"}}, {}, {"@kernel"}, "no-cd.toml", 1},
};

// The boot option that lets the kernel take test firmware.
constexpr const char *kRehearsal = "cdrwflash.rehearsal";

fs::path fresh_work(const std::string &name) { return qemutest::fresh_work(CDRW_QEMU_WORK, name); }

bool skip_reason(std::string &why) { return kernel_boot_skipped(CDRW_HAVE_KERNEL, why); }

// The kernel should be there: a build that failed fails the test.
void expect_kernel(const char *path) {
  ASSERT_TRUE(fs::exists(path)) << path << " is missing: the bare-PC kernel did not build (see the build's "
                                << "warnings)";
}

// The drive commands (ATA command, ATAPI operation code) in QEMU's trace
// from the program's title on COM1 (the "C" written to the line's data
// register) on; the BIOS's own come before it.
std::vector<std::string> program_commands(const std::string &trace) {
  std::vector<std::string> commands;
  size_t start = trace.find("serial_write write addr 0x00 val 0x43");
  if (start == std::string::npos) return {"no title on COM1 in QEMU's trace"};
  std::istringstream lines(trace.substr(start));
  for (std::string line; std::getline(lines, line);)
    if (line.find("ide_exec_cmd") != std::string::npos || line.find("ide_atapi_cmd") != std::string::npos)
      commands.push_back(line.substr(line.rfind(' ') + 1));
  return commands;
}

class QemuScenario : public testing::TestWithParam<Scenario> {};

TEST_P(QemuScenario, SameTranscriptAndStatusAsTheSimulatedPc) {
  std::string why;
  if (skip_reason(why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(expect_kernel(CDRW_KERNEL));
  const Scenario &s = GetParam();
  fs::path work = fresh_work(s.name);
  fs::copy_file(CDRW_SERVICE_BIN, work / "service.bin");
  // An image that fits any drive: its applicability id begins with four blanks.
  ASSERT_EQ(run({CDRW_IMAGE_TOOL, "make-image", "-o", "anydrive.bin", "--agid", "    A", "--seed", "3"}, work, {}), 0);
  fs::path data = CDRW_QEMU_DATA;
  std::string expected = read_file(data / "expected" / (std::string(s.name) + ".txt"));

  write_file(work / "answers.txt", s.answer);
  int sim_status = run_simulated(CDRW_SIM_PROGRAM, work, data / "machines" / s.machine, s.args, work / "answers.txt");

  // A rehearsal: the build's firmware is test firmware.
  std::vector<std::string> args = {kRehearsal};
  args.insert(args.end(), s.args.begin(), s.args.end());
  const std::vector<std::string> trace = {"ide_exec_cmd", "ide_atapi_cmd", "serial_write"};
  int code = 0;
  if (*s.answer == '\0') {
    code = Qemu::boot(CDRW_KERNEL, work, s.devices, args, s.modules, {}, trace);
  } else {
    QemuSession session(work, Qemu::command(CDRW_KERNEL, work, s.devices, args, s.modules, trace));
    ASSERT_TRUE(session.wait_for("Not a known CDRW drive: ")) << "no question in " << (work / "serial.txt");
    ASSERT_TRUE(session.type(s.answer));
    code = session.wait();
  }
  ASSERT_NE(code, 124) << "QEMU did not end within " << kQemuSeconds << " s";
  std::string qemu = normalise(read_file(work / "serial.txt"), CDRW_KERNEL);
  expect_same_run(work, qemu, code, expected, CDRW_SIM_PROGRAM, sim_status, s.status);
  if (std::string(s.answer) == "n\n") {
    // After n no command follows the given position's INQUIRY.
    EXPECT_EQ(program_commands(read_file(work / "trace.txt")), (std::vector<std::string>{"0xa0", "0x12"}))
        << "the drive's commands in " << (work / "trace.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(Boot, QemuScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario> &param) { return param.param.name; });

// Test firmware on a PC that is no rehearsal: refused in one line, status 1,
// the machine left as found, and in QEMU's trace no command of the
// program's before the refusal: service.bin too is checked before the given
// position's INQUIRY.
struct Refusal {
  const char *name;
  std::vector<std::string> args;
  std::vector<std::string> modules;
  std::string shown;  // after the program's title
};

void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

const Refusal kRefusals[] = {
    {"default_image",
     {},
     {"@kernel", "service.bin"},
     "Default image: test firmware for rehearsals. Real firmware: the drive's vendor.\n"},
    {"named_image",
     {"anydrive.bin"},
     {"service.bin", "anydrive.bin"},
     "anydrive.bin: test firmware for rehearsals. Real firmware: the drive's vendor.\n"},
    {"service_bin",
     {"1", "vendor.bin"},
     {"service.bin", "vendor.bin"},
     "service.bin: test firmware for rehearsals. Real firmware: the drive's vendor.\n"},
};

class QemuRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(QemuRefusal, TestFirmwareIsRefusedBeforeItsFirstCommand) {
  std::string why;
  if (skip_reason(why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(expect_kernel(CDRW_KERNEL));
  const Refusal &r = GetParam();
  fs::path work = fresh_work(std::string("refusal_") + r.name);
  fs::copy_file(CDRW_SERVICE_BIN, work / "service.bin");
  ASSERT_EQ(run({CDRW_IMAGE_TOOL, "make-image", "-o", "anydrive.bin", "--agid", "    A", "--seed", "3"}, work, {}), 0);
  write_file(work / "vendor.bin", support::vendor_firmware(5, "    A"));
  int code = Qemu::boot(CDRW_KERNEL, work, {{0, "hd"}, {1, "cd"}}, r.args, r.modules, {},
                        {"ide_exec_cmd", "ide_atapi_cmd", "serial_write"});
  ASSERT_NE(code, 124) << "QEMU did not end within " << kQemuSeconds << " s";
  EXPECT_EQ(normalise(read_file(work / "serial.txt"), CDRW_KERNEL), "CDRW Firmware Upgrade program (V5.0)\n" + r.shown);
  EXPECT_EQ(code, qemu_code_for(1));
  EXPECT_EQ(read_file(work / "debugcon.txt"), "") << "the machine was not left as found";

  EXPECT_EQ(program_commands(read_file(work / "trace.txt")), std::vector<std::string>{})
      << "the drive's commands in " << (work / "trace.txt");
}

INSTANTIATE_TEST_SUITE_P(Boot, QemuRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal> &param) { return param.param.name; });

// The platform alone: command line, screen, tick, delay, vectors, BIOS
// data area, modules as files, formatter and exit status.
TEST(QemuPlatform, SelfTestKernel) {
  std::string why;
  if (skip_reason(why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(expect_kernel(CDRW_SELFTEST_KERNEL));
  fs::path work = fresh_work("selftest");
  write_file(work / "hello.txt", "hello world from a module\n");
  // Words longer than the buffer are cut, Ctrl+Z ends the input.
  int code = Qemu::boot(CDRW_SELFTEST_KERNEL, work, {}, {"one", "\"two words\"", "read"}, {"hello.txt"},
                        "  1 quit\n\tverylongword x\n\x1a");
  ASSERT_NE(code, 124) << "QEMU did not end within " << kQemuSeconds << " s";
  std::string expected = read_file(fs::path(CDRW_QEMU_DATA) / "expected" / "selftest.txt");
  EXPECT_EQ(normalise(read_file(work / "serial.txt"), CDRW_SELFTEST_KERNEL), expected);
  EXPECT_EQ(code, qemu_code_for(7));
}

// The PS/2 keyboard: keys typed once the program asks, a line echoed and
// edited with backspace, then taken a word at a time.
TEST(QemuPlatform, KeyboardLineAndWords) {
  std::string why;
  if (skip_reason(why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(expect_kernel(CDRW_SELFTEST_KERNEL));
  fs::path work = fresh_work("keyboard");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(126);
    execlp("timeout", "timeout", "-k", "5", kQemuSeconds, Qemu::binary().c_str(), "-M", "pc", "-accel", "tcg",
           "-nodefaults", "-vga", "std", "-display", "none", "-no-reboot", "-monitor", "none", "-qmp",
           "unix:qmp.sock,server=on,wait=off", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04", "-serial",
           "file:serial.txt", "-kernel", CDRW_SELFTEST_KERNEL, "-append", "keys", nullptr);
    _exit(127);
  }
  // The prompt's row is sent when the cursor leaves it: the program waits.
  bool asked = false;
  for (int i = 0; i < 600 && !asked; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    asked = read_file(work / "serial.txt").find("type a line:") != std::string::npos;
  }
  EXPECT_TRUE(asked) << "the program never asked";
  if (asked) {
    Keyboard keyboard(work / "qmp.sock");
    EXPECT_TRUE(keyboard.connected());
    const std::vector<std::vector<std::string>> keys = {{"1"},   {"2"},          {"backspace"}, {"3"},
                                                        {"spc"}, {"shift", "q"}, {"q"},         {"ret"}};
    for (const auto &key : keys) {
      EXPECT_TRUE(keyboard.press(key)) << key.back();
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, qemu_code_for(7));
  EXPECT_EQ(normalise(read_file(work / "serial.txt"), ""), "type a line:\n13 Qq\nword: 13\nword: Qq\n");
}

// A run that does not leave the machine as it found it is told apart.
TEST(QemuPlatform, WhatARunLeftChangedIsReported) {
  std::string why;
  if (skip_reason(why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(expect_kernel(CDRW_SELFTEST_KERNEL));
  fs::path work = fresh_work("leave");
  int code = Qemu::boot(CDRW_SELFTEST_KERNEL, work, {}, {"leave"}, {});
  EXPECT_EQ(code, qemu_code_for(7));
  std::string remarks = read_file(work / "debugcon.txt");
  EXPECT_NE(remarks.find("cdrwflash: the slave interrupt controller's mask is "), std::string::npos) << remarks;
  EXPECT_NE(remarks.find("cdrwflash: interrupt vector 77 is not the handler it was at start\n"), std::string::npos)
      << remarks;
  EXPECT_EQ(remarks.find("master"), std::string::npos) << remarks;
}

// The way a real PC boots it: GRUB 2 from a disc, the kernel loaded with
// `multiboot` and, as its own file, with `module`. The disc is QEMU's CD-ROM
// of the detection scenario, so the run is that scenario's.
TEST(QemuGrub, DetectionBootedByGrub) {
  std::string why;
  if (skip_reason(why)) GTEST_SKIP() << why;
  std::string mkrescue = find_in_path("grub-mkrescue");
  if (mkrescue.empty() || find_in_path("xorriso").empty() || !fs::exists("/usr/lib/grub/i386-pc"))
    GTEST_SKIP() << "GRUB's disc maker is not installed (Debian packages grub-pc-bin, grub-common, "
                    "xorriso, mtools)";
  ASSERT_NO_FATAL_FAILURE(expect_kernel(CDRW_KERNEL));
  fs::path work = fresh_work("grub");
  fs::create_directories(work / "disc/boot/grub");
  fs::copy_file(CDRW_KERNEL, work / "disc/boot/cdrwflash.elf");
  write_file(work / "disc/boot/grub/grub.cfg",
             "set timeout=0\n"
             "menuentry \"cdrwflash\" {\n"
             "  set gfxpayload=text\n"
             "  multiboot /boot/cdrwflash.elf cdrwflash.rehearsal\n"
             "  module /boot/cdrwflash.elf cdrwflash.elf\n"
             "  boot\n"
             "}\n");
  ASSERT_EQ(run({mkrescue, "-o", "grub.iso", "disc"}, work, {}), 0) << "grub-mkrescue failed";
  int code = Qemu::boot({}, work, {{0, "hd"}, {2, "cd", "grub.iso"}}, {}, {});
  ASSERT_NE(code, 124) << "QEMU did not end within " << kQemuSeconds << " s";
  std::string expected = read_file(fs::path(CDRW_QEMU_DATA) / "expected" / "detection.txt");
  EXPECT_EQ(normalise(read_file(work / "serial.txt"), "cdrwflash.elf"), expected);
  EXPECT_EQ(code, qemu_code_for(1));
}

}  // namespace
