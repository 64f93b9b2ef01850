// cdrwflash.exe under Wine (Debian's wine64), the simulated PC's drives
// behind its drive letters: each run's transcript and status set against the
// simulated PC's run of the same machine (or, where only the pass-through
// programs refuse, against cdrwflash-sg's), and the refusals that only
// Windows has: no administrator rights, another program holding the drive.
// Wine cannot hold a drive alone (IOCTL_CDROM_EXCLUSIVE_ACCESS is not
// supported there): every upgrade says so once on standard error. Ctrl-C
// comes as a SIGINT of the Wine process, which Wine hands to the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "faults/bad_files.h"
#include "faults/fault_run.h"
#include "platform/drives/machine_file.h"
#include "platform/sg/sg_compare.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

const char kWineProgram[] = "cdrwflash-wine";
const char kHeldAlone[] = "this Windows cannot hold the drive alone, only its volume is locked";

// A file a root user cannot open read-write either: Wine's open of the
// drive answers access denied, as Windows does for a user without rights.
const char kDeniedFile[] = "/sys/kernel/uevent_seqnum";

int cd_drives(const std::string &machine_toml) {
  std::string error;
  auto config = sim::parse_machine_text(machine_toml, "machine", error);
  if (!config) return 0;
  int n = 0;
  for (const sim::DriveConfig &d : config->drives) n += d.type == sim::DeviceKind::atapi ? 1 : 0;
  return n;
}

// A run's own prefix in a folder of its own: the test run's registry copied,
// its drive C: shared, and CD/DVD letters from D: on, one for each ATAPI
// drive of the machine, each naming a file of its own (or `files[k]`).
// Wine reads all of it when the run's session starts.
class RunPrefix {
 public:
  explicit RunPrefix(int letters, const std::vector<std::string> &files = {}) {
    const fs::path from = std::string(CDRW_WINE_DIR) + "/prefix";
    char folder[] = "/tmp/cdrw-wine-XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("no temporary folder");
    path_ = folder;
    fs::create_directories(path_ / "dosdevices");
    fs::create_directories(path_ / "letters");
    for (const char *name : {"system.reg", "user.reg", "userdef.reg", ".update-timestamp"})
      fs::copy_file(from / name, path_ / name);
    fs::create_directory_symlink(from / "drive_c", path_ / "drive_c");
    fs::create_directory_symlink("../drive_c", path_ / "dosdevices" / "c:");
    fs::create_directory_symlink("/", path_ / "dosdevices" / "z:");
    std::ofstream reg(path_ / "system.reg", std::ios::app);
    reg << "\n[Software\\\\Wine\\\\Drives] 1700000000\n";
    for (int k = 0; k < letters; ++k) {
      std::string letter(1, static_cast<char>('d' + k));
      std::string file = k < static_cast<int>(files.size()) && !files[k].empty() ? files[k] : "";
      if (file.empty()) {
        file = (path_ / "letters" / letter).string();
        std::ofstream(file).put('\0');
      }
      fs::create_directories(path_ / "letters" / (letter + "-disc"));
      fs::create_symlink(file, path_ / "dosdevices" / (letter + "::"));
      fs::create_directory_symlink(path_ / "letters" / (letter + "-disc"), path_ / "dosdevices" / (letter + ":"));
      reg << "\"" << letter << ":\"=\"cdrom\"\n";
      drives_ += (drives_.empty() ? "" : ",") + file;
    }
  }

  // On QEMU's PC, as far as the rehearsal switch asks (CDRWFLASH_WINE_MAKER=
  // after it: a real PC).
  ~RunPrefix() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  RunPrefix(const RunPrefix &) = delete;
  RunPrefix &operator=(const RunPrefix &) = delete;

  std::string environment() const {
    return "WINEPREFIX='" + path_.string() + "' CDRWFLASH_WINE_DRIVES='" + drives_ + "' CDRWFLASH_WINE_MAKER=QEMU";
  }

 private:
  fs::path path_;
  std::string drives_;
};

RunResult run_wine(const std::string &machine, const std::vector<std::string> &args,
                   const std::string &environment = "", const std::string &input = "/dev/null",
                   const std::vector<std::string> &files = {}) {
  RunPrefix prefix(cd_drives(machine), files);
  return run_subprocess(machine, args, kWineProgram, prefix.environment() + " " + environment, input);
}

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void write_answers(const std::string &answers) { std::ofstream("answers.txt") << answers; }

std::string source_file(const std::string &relative) {
  return file_bytes(std::string(CDRW_SOURCE_DIR) + "/" + relative);
}

// Runs without faults, as the simulated PC has them: the whole upgrade from
// the default image, a given position (Windows counts CD/DVD drives only), a
// drive that refuses the vendor page, two drives and the question.
struct Plain {
  const char *name;
  std::string machine;
  std::vector<std::string> sim_args, win_args;
  std::string answers;
  bool upgrades;  // the drive is held for an upgrade: Wine's note comes once
};

// The laser adjustment done half a poll before the poll that finds it so.
// The simulated PC polls its drive on its own virtual clock, the Windows
// program's drive runs on the wall clock between commands: with the
// default whole 25 s, how many polls saw it still running hung on the
// machine's load.
const std::string kLaserKeys = "laser = [ { seconds = 24.5, result = \"ok\" } ]\n";

const std::string kTwoDrives = "[[drive]]\nposition = 0\n" + kLaserKeys +
                               "\n[[drive]]\nposition = 3\nproduct = \"CD-R/RW 2\"\nrevision = \"1.02\"\n" + kLaserKeys;

void expect_as_on_the_simulated_pc(const Plain &r) {
  Workspace ws;
  std::string any = ws.any_drive_image();
  auto fill = [&](std::vector<std::string> args) {
    for (std::string &a : args) a = a == "ANY" ? any : a;
    return args;
  };
  write_answers(r.answers);
  RunResult sim = run_subprocess(r.machine, fill(r.sim_args), "cdrwflash", "", "answers.txt");
  RunResult win = run_wine(r.machine, fill(r.win_args), "", "answers.txt");
  expect_same_transcript(sim, win);
  EXPECT_EQ(count_of(win.errors, kHeldAlone), r.upgrades ? 1 : 0) << win.errors;
  EXPECT_TRUE(win.rehearsal_told) << "the rehearsal switch went unsaid:\n" << win.errors;
}

TEST(WineUpgrade, TheWholeUpgradeFromTheDefaultImage) {
  expect_as_on_the_simulated_pc({"default upgrade", default_pc_with("", kLaserKeys), {}, {}, "", true});
}

TEST(WineUpgrade, AGivenPosition) {
  expect_as_on_the_simulated_pc(
      {"given position", default_pc_with("", kLaserKeys), {"1", "ANY"}, {"0", "ANY"}, "", true});
}

TEST(WineUpgrade, TwoDrivesTheSecondChosenThenQ) {
  expect_as_on_the_simulated_pc({"two drives", kTwoDrives, {"ANY"}, {"ANY"}, "1\nq\n", true});
}

// A drive of another family at a given position, taken when asked.
TEST(WineUpgrade, ADriveThatRefusesTheVendorPage) {
  expect_as_on_the_simulated_pc({"QEMU's drive at a given position",
                                 source_file("tests/qemu/machines/port-known.toml"),
                                 {"1", "ANY"},
                                 {"0", "ANY"},
                                 "y\n",
                                 true});
}

// The usage the Linux and Windows way too, as the other targets show it for /?.
TEST(WineUsage, DashHAndDashDashHelpShowTheUsage) {
  Workspace ws;
  RunResult dos = run_wine(default_pc_with(""), {"/?"});
  ASSERT_NE(dos.output.find("port_id"), std::string::npos) << dos.output;
  for (const char *ask : {"-h", "--help"}) {
    RunResult win = run_wine(default_pc_with(""), {ask});
    EXPECT_EQ(win.output, dos.output) << ask;
    EXPECT_EQ(win.status, dos.status) << ask;
  }
}

// Test firmware without the rehearsal switch: refused before the drive is
// held, as the Linux program refuses it.
TEST(WineRefusal, TestFirmwareWithoutTheRehearsalSwitch) {
  Workspace ws;
  RunResult sg = run_subprocess(default_pc_with(""), {}, kSgProgram, "CDRWFLASH_REHEARSAL=");
  RunResult win = run_wine(default_pc_with(""), {}, "CDRWFLASH_REHEARSAL=");
  ASSERT_TRUE(
      tail_matches(sg.lines, {"Default image: test firmware for rehearsals. Real firmware: the drive's vendor."}))
      << show_tail(sg.lines, 4);
  expect_same_transcript(sg, win);
  EXPECT_EQ(win.status, 1);
  EXPECT_EQ(win.trace.find("command A0"), std::string::npos) << "a command reached the drive";
  EXPECT_FALSE(win.rehearsal_told) << win.errors;
}

// The rehearsal switch on a PC whose firmware names no emulator: the test
// firmware is refused as the Linux program refuses it there.
TEST(WineRefusal, TheRehearsalSwitchOnARealPc) {
  Workspace ws;
  RunResult sg = run_subprocess(default_pc_with(""), {}, kSgProgram, "CDRWFLASH_FAKE_REAL_PC=1");
  RunResult win = run_wine(default_pc_with(""), {}, "CDRWFLASH_WINE_MAKER=");
  ASSERT_EQ(sg.status, 1);
  expect_same_transcript(sg, win);
  EXPECT_EQ(win.trace.find("command A0"), std::string::npos) << "a command reached the drive";
}

// Bad firmware files, each refused before the drive gets its first command
// of the service stage. The files the machine makes unreadable are the
// simulated PC's own (its files answer read errors): not the Windows
// program's.
std::vector<BadFile> windows_bad_files() {
  std::vector<BadFile> files;
  for (const BadFile &b : kBadFiles)
    if (std::string(b.name).find("unreadable") == std::string::npos) files.push_back(b);
  return files;
}

class WineBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(WineBadFile, EndsBeforeTheFirstBank) {
  RunPrefix prefix(1);
  expect_stopped_before_the_first_bank(GetParam(), kWineProgram, prefix.environment());
}

INSTANTIATE_TEST_SUITE_P(Windows, WineBadFile, ::testing::ValuesIn(windows_bad_files()),
                         [](const ::testing::TestParamInfo<BadFile> &p) { return std::string(p.param.name); });

// Opened read-write only by an administrator: one line, status 1, nothing sent.
TEST(WineRefusal, NoAdministratorRights) {
  Workspace ws;
  RunResult win = run_wine(default_pc_with(""), {}, "", "/dev/null", {kDeniedFile});
  EXPECT_TRUE(tail_matches(win.lines, {"D: cannot be opened read-write: run it from an Administrator command prompt."}))
      << show_tail(win.lines, 4);
  EXPECT_EQ(win.status, 1);
  EXPECT_EQ(win.trace, "") << "a command reached the drive";
}

// Another program has the drive open for itself alone.
TEST(WineRefusal, AnotherProgramHoldsTheDrive) {
  Workspace ws;
  RunPrefix prefix(1);
  std::string holder = prefix.environment() + " WINEDEBUG=-all " + CDRW_WINE64 + " '" + CDRW_WINE_DIR +
                       "/holder.exe' D: < holder-in > holder-out 2>/dev/null";
  ASSERT_EQ(std::system("mkfifo holder-in"), 0);
  // The fifo's writer stays open until the test lets the holder go.
  FILE *hold = popen(("sh -c \"" + holder + "\" & exec cat > holder-in").c_str(), "w");
  ASSERT_NE(hold, nullptr);
  for (int i = 0; i < 300 && file_bytes("holder-out").find("held") == std::string::npos; ++i) std::system("sleep 0.1");
  ASSERT_EQ(file_bytes("holder-out"), "held\r\n");
  RunResult win = run_subprocess(default_pc_with(""), {}, kWineProgram, prefix.environment());
  pclose(hold);
  EXPECT_TRUE(tail_matches(win.lines, {"D: is in use by another program: close burning software and media players."}))
      << show_tail(win.lines, 4);
  EXPECT_EQ(win.status, 1);
  EXPECT_EQ(win.trace, "") << "a command reached the drive";
}

// Ctrl-C (Wine makes a SIGINT of its process the program's CTRL_C_EVENT)
// while a chosen command runs: before the first bank the run ends with one
// line and status 1 and no bank goes out; once the download has begun it is
// held, the operator is told once on standard error, and the run ends as
// the simulated PC's.
struct CtrlC {
  const char *name;
  const char *signals;  // CDRWFLASH_FAKE_SIGNAL: "SIGNAL OPCODE N,..."
  bool before_download;
};

const CtrlC kCtrlC[] = {
    {"while_looking_for_drives", "2 0x12 1", true},
    // The last command before the first bank: the bank is not sent.
    {"at_the_mode_sense_before_the_first_bank", "2 0x5A 1", true},
    {"at_the_first_bank", "2 0x55 1", false},
    {"twice_during_the_service_download", "2 0x55 3,2 0x55 5", false},
};

void PrintTo(const CtrlC &c, std::ostream *os) { *os << c.name; }

class WineCtrlC : public ::testing::TestWithParam<CtrlC> {};

TEST_P(WineCtrlC, EndsCleanlyBeforeOrFinishesTheUpgrade) {
  const CtrlC &c = GetParam();
  Workspace ws;
  RunResult win = run_wine(default_pc_with(""), {}, std::string("CDRWFLASH_FAKE_SIGNAL='") + c.signals + "'");
  const std::string bank = "packet 55 00 2B";
  if (c.before_download) {
    EXPECT_TRUE(tail_matches(win.lines, {"Interrupted (Ctrl-C): the run ends before any firmware was sent."}))
        << show_tail(win.lines, 6);
    EXPECT_EQ(win.status, 1);
    EXPECT_EQ(win.trace.find(bank), std::string::npos) << "a bank went out";
    EXPECT_EQ(count_of(win.errors, "held"), 0) << win.errors;
    return;
  }
  RunResult sim = run_subprocess(default_pc_with(""), {});
  expect_same_transcript(sim, win);
  EXPECT_EQ(win.status, 0);
  EXPECT_EQ(count_of(win.errors, "cdrwflash: Ctrl-C held: a firmware download is under way"), 1) << win.errors;
  EXPECT_EQ(count_of(win.errors, " held: "), 1) << "told more than once:\n" << win.errors;
}

std::string ctrl_c_name(const ::testing::TestParamInfo<CtrlC> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(CtrlC, WineCtrlC, ::testing::ValuesIn(kCtrlC), ctrl_c_name);

}  // namespace
}  // namespace faults
