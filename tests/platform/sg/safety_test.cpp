// What the Linux program refuses before it touches a drive: a node of
// another type, a mounted drive, a node it cannot open read-write, a drive
// that cannot take a bank in one command; and the exclusive hold while the
// upgrade runs.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "faults/fault_run.h"
#include "platform/drives/machine_file.h"
#include "platform/sg/drives.h"
#include "platform/sg/emulator.h"
#include "platform/sg/fake/fake_bus.h"
#include "platform/sg/nodes.h"
#include "support/vendor_firmware.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own, removed at the end.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/cdrw-sg-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }
  void write(const std::string &relative, const std::string &text) const {
    fs::create_directories(fs::path(path_ + "/" + relative).parent_path());
    std::ofstream(path_ + "/" + relative) << text;
  }

 private:
  std::string path_;
};

// sysfs as the kernel lays it out for sg nodes: a disk, two CD/DVD drives
// (one without its sr driver bound) and a tape, numbered out of text order.
void lay_out_sysfs(const TempDir &sys) {
  sys.write("sg0/device/type", "0\n");
  sys.write("sg2/device/type", "5\n");
  sys.write("sg2/device/block/sr1/dev", "11:1\n");
  sys.write("sg10/device/type", "5\n");
  sys.write("sg3/device/type", "1\n");
  sys.write("sg1/device/type", "5\n");
  sys.write("sg1/device/block/sr0/dev", "11:0\n");
}

TEST(SgNodes, OnlyCdDvdDrivesStandAtThePositionsInSgOrder) {
  TempDir sys;
  lay_out_sysfs(sys);
  std::vector<sg::Node> nodes = sg::cd_nodes(sys.path());
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].path, "/dev/sg1");
  EXPECT_EQ(nodes[0].block, "sr0");
  EXPECT_EQ(nodes[1].path, "/dev/sg2");
  EXPECT_EQ(nodes[1].block, "sr1");
  EXPECT_EQ(nodes[2].path, "/dev/sg10");
  EXPECT_EQ(nodes[2].block, "");
}

// A link named in CDRWFLASH_DEVICES: the node checked is the node opened.
TEST(SgNodes, ANamedLinkIsFollowedOnceAndItsTargetOpened) {
  TempDir sys;
  lay_out_sysfs(sys);
  TempDir dev;
  dev.write("sg1", "");
  fs::create_symlink(dev.path() + "/sg1", dev.path() + "/cdwriter");
  std::string error;
  auto nodes = sg::named_nodes(dev.path() + "/cdwriter", sys.path(), error);
  ASSERT_TRUE(nodes) << error;
  EXPECT_EQ((*nodes)[0].path, dev.path() + "/sg1");
  EXPECT_EQ((*nodes)[0].dev, "11:0");
}

TEST(SgNodes, NamedNodesAreCheckedAgainstSysfs) {
  TempDir sys;
  lay_out_sysfs(sys);
  struct Row {
    const char *list;
    const char *error;  // empty: taken
  } rows[] = {
      {"/dev/sg2,/dev/sg1", ""},
      {"/dev/sg0", "/dev/sg0 is not a CD/DVD drive (SCSI device type 0); it is left alone"},
      {"/dev/sg1,/dev/sg3", "/dev/sg3 is not a CD/DVD drive (SCSI device type 1); it is left alone"},
      {"/dev/sr0", "/dev/sr0 is not a SCSI generic node (/dev/sgN)"},
      {"/dev/sg7", "/dev/sg7: no SCSI generic device sg7 in "},
      {"/dev/sg1,,/dev/sg2", "CDRWFLASH_DEVICES: an empty name in \"/dev/sg1,,/dev/sg2\""},
      {"/dev/sg1,/dev/sg2,/dev/sg10,/dev/sg1,/dev/sg2", "CDRWFLASH_DEVICES names one to four drives, not 5"},
  };
  for (const Row &r : rows) {
    std::string error;
    auto nodes = sg::named_nodes(r.list, sys.path(), error);
    if (*r.error == '\0') {
      ASSERT_TRUE(nodes) << r.list << ": " << error;
      EXPECT_EQ((*nodes)[0].block, "sr1");
      EXPECT_EQ((*nodes)[1].block, "sr0");
    } else {
      EXPECT_FALSE(nodes) << r.list;
      EXPECT_EQ(error.rfind(r.error, 0), 0u) << r.list << ": " << error;
    }
  }
}

TEST(SgNodes, AMountOfTheDrivesBlockDeviceIsSeen) {
  TempDir dir;
  sg::Node node{"/dev/sg1", "sg1", "sr0"};
  struct Row {
    const char *mounts;
    bool mounted;
  } rows[] = {
      {"/dev/sda1 / ext4 rw 0 0\n/dev/sr0 /media/cd\\040rom iso9660 ro 0 0\n", true},
      {"/dev/sda1 / ext4 rw 0 0\n/dev/sr01 /x iso9660 ro 0 0\nsr0 /y tmpfs rw 0 0\n", false},
      {"", false},
  };
  for (const Row &r : rows) {
    dir.write("mounts", r.mounts);
    EXPECT_EQ(sg::is_mounted(node, dir.path() + "/mounts"), std::optional<bool>(r.mounted)) << r.mounts;
  }
  EXPECT_EQ(sg::is_mounted(sg::Node{"/dev/sg2", "sg2", ""}, dir.path() + "/mounts"), false);
  EXPECT_EQ(sg::is_mounted(node, dir.path() + "/no-such-table"), std::nullopt);
}

// The default PC behind the fake bus, and the lines the drives say.
class SgDrives : public ::testing::Test {
 protected:
  SgDrives() : config_(sim::default_machine()), hw_(clock_, config_, settings_), bus_(clock_, hw_) {}

  std::unique_ptr<sg::Drives> drives(const std::string &mounts = "/dev/null") {
    return std::make_unique<sg::Drives>(bus_.cd_nodes(), sgtest::FakeBus::calls(), mounts,
                                        [this](const std::string &line) { said_.push_back(line); });
  }

  int inquiry(sg::Drives &d) {
    const uint8_t packet[12] = {0x12, 0, 0, 0, 36};
    uint8_t data[36] = {};
    uint8_t error = 0;
    return d.command(0, packet, 1, data, sizeof data, error);
  }

  host::Clock clock_;
  host::Settings settings_;
  sim::MachineConfig config_;
  sim::Hardware hw_;
  sgtest::FakeBus bus_;
  std::vector<std::string> said_;
};

TEST_F(SgDrives, TheDefaultPcsDriveIsTheFirstPosition) {
  auto d = drives();
  EXPECT_TRUE(d->present(0));
  EXPECT_FALSE(d->present(1));
  EXPECT_EQ(d->node(0).path, "/dev/sg1");  // sg0 is the hard disk
  EXPECT_EQ(inquiry(*d), 1);
  EXPECT_TRUE(said_.empty());
}

TEST_F(SgDrives, ANodeThatCannotBeOpenedReadWriteIsRefused) {
  for (int err : {EACCES, EPERM}) {
    said_.clear();
    bus_.open_errno = err;
    auto d = drives();
    EXPECT_EQ(inquiry(*d), -1);
    ASSERT_EQ(said_.size(), 1u);
    EXPECT_EQ(said_[0], "/dev/sg1 (sr0) cannot be opened read-write: run as root or in the disk group.");
  }
}

TEST_F(SgDrives, AMountedDriveIsRefused) {
  TempDir dir;
  dir.write("mounts", "/dev/sr0 /media/cdrom iso9660 ro,nosuid 0 0\n");
  auto d = drives(dir.path() + "/mounts");
  EXPECT_FALSE(d->claim(0));
  ASSERT_EQ(said_.size(), 1u);
  EXPECT_EQ(said_[0], "/dev/sg1 (sr0) is mounted: unmount it before the upgrade.");
}

TEST_F(SgDrives, ADriveIsRefusedWhenNoMountTableTellsItIsFree) {
  auto d = drives("/nonexistent/mounts");
  EXPECT_FALSE(d->claim(0));
  ASSERT_EQ(said_.size(), 1u);
  EXPECT_EQ(said_[0], "/dev/sg1 (sr0) cannot be checked: no mount table in /nonexistent/mounts.");
}

TEST_F(SgDrives, ADriveThatCannotTakeABankInOneCommandIsRefused) {
  bus_.reserved_limit = 32768;
  auto d = drives();
  EXPECT_FALSE(d->claim(0));
  ASSERT_EQ(said_.size(), 1u);
  EXPECT_EQ(said_[0], "/dev/sg1 (sr0) moves 32768 bytes at most in one command, less than a bank.");
  bus_.reserved_limit = 40960;
  said_.clear();
  EXPECT_TRUE(d->claim(0));
  EXPECT_TRUE(said_.empty());
}

TEST_F(SgDrives, TheClaimedDriveIsHeldExclusively) {
  auto d = drives();
  EXPECT_EQ(inquiry(*d), 1);
  ASSERT_TRUE(d->claim(0));
  EXPECT_EQ(sgtest::FakeBus::calls().open("/dev/sg1", O_RDWR | O_NONBLOCK), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(inquiry(*d), 1);
  d->release();
  int fd = sgtest::FakeBus::calls().open("/dev/sg1", O_RDWR | O_NONBLOCK);
  EXPECT_GE(fd, 0);
  // Another program holds it: the upgrade does not begin.
  auto other = drives();
  EXPECT_FALSE(other->claim(0));
  ASSERT_EQ(said_.size(), 1u);
  EXPECT_EQ(said_[0], "/dev/sg1 (sr0) is in use by another program: it cannot be held alone.");
  sgtest::FakeBus::calls().close(fd);
}

// The block node is held alone beside the sg node while the upgrade runs:
// nobody else can mount it or hold it then; held by someone else, the drive
// is refused before any command of the upgrade.
TEST_F(SgDrives, TheClaimedDrivesBlockNodeIsHeldAloneUntilTheEnd) {
  auto d = drives();
  ASSERT_TRUE(d->claim(0));
  EXPECT_EQ(bus_.block_holds(), 1);
  EXPECT_EQ(sgtest::FakeBus::calls().open("/dev/sr0", O_RDONLY | O_NONBLOCK | O_EXCL), -1);
  EXPECT_EQ(errno, EBUSY);
  d->release();
  EXPECT_EQ(bus_.block_holds(), 0);

  bus_.block_busy = true;
  int before = bus_.commands();
  auto other = drives();
  EXPECT_FALSE(other->claim(0));
  ASSERT_EQ(said_.size(), 1u);
  EXPECT_EQ(said_[0], "/dev/sg1 (sr0) is in use by another program: it cannot be held alone.");
  EXPECT_EQ(bus_.commands(), before);
}

// What holds a block node, as /proc shows it: a mount in any namespace (by
// device number, whatever name it was mounted by), else a process with it
// open.
TEST(SgNodes, TheHolderOfABlockNodeIsNamedFromProc) {
  sg::Node node{"/dev/sg1", "sg1", "sr0", "11:0"};
  struct Row {
    const char *name;
    const char *own_mountinfo;
    const char *other_mountinfo;
    bool open_elsewhere;
    const char *words;
  } rows[] = {
      {"a mount in another namespace", "", "36 25 11:0 / /media/cd\\040rom ro - iso9660 /dev/sr0 ro\n", false,
       "is mounted on /media/cd rom (another mount namespace): unmount it first"},
      {"a mount here by another name", "36 25 11:0 / /mnt ro - iso9660 /dev/cdrom ro\n", "", false,
       "is mounted on /mnt: unmount it first"},
      {"another drive mounted, this one open", "", "36 25 11:1 / /mnt ro - iso9660 /dev/sr1 ro\n", true,
       "is open in process 42 (burner): end it first"},
      {"nothing to be seen", "", "", false, "is in use by another program: it cannot be held alone"},
  };
  for (const Row &r : rows) {
    TempDir proc;
    proc.write("7/mountinfo", r.own_mountinfo);
    proc.write("42/mountinfo", r.other_mountinfo);
    proc.write("42/comm", "burner\n");
    fs::create_directories(proc.path() + "/self/ns");
    fs::create_directories(proc.path() + "/7/ns");
    fs::create_directories(proc.path() + "/42/ns");
    fs::create_directories(proc.path() + "/42/fd");
    fs::create_symlink("mnt:[4026531841]", proc.path() + "/self/ns/mnt");
    fs::create_symlink("mnt:[4026531841]", proc.path() + "/7/ns/mnt");
    fs::create_symlink("mnt:[4026532200]", proc.path() + "/42/ns/mnt");
    fs::create_symlink("/dev/null", proc.path() + "/42/fd/0");
    if (r.open_elsewhere) fs::create_symlink("/dev/sr0", proc.path() + "/42/fd/3");
    EXPECT_EQ(sg::holder(node, proc.path()), r.words) << r.name;
  }
}

// The kernel's media polling is off for the claimed drive while it is held
// and back at its value afterwards; the other drives' stays as it was.
TEST_F(SgDrives, TheMediaPollingIsOffWhileTheDriveIsHeld) {
  TempDir block;
  block.write("sr0/events_poll_msecs", "2000\n");
  auto d = drives();
  d->set_system("", block.path());
  auto polling = [&] {
    std::ifstream in(block.path() + "/sr0/events_poll_msecs");
    std::string value;
    in >> value;
    return value;
  };
  EXPECT_EQ(inquiry(*d), 1);
  EXPECT_EQ(polling(), "2000");
  ASSERT_TRUE(d->claim(0));
  EXPECT_EQ(polling(), "0");
  EXPECT_EQ(inquiry(*d), 1);
  d->release();
  EXPECT_EQ(polling(), "2000");
}

// logind is asked to keep the machine up once, at the first bank (not at
// the checks before it), and its lock is let go at the release. Where it
// cannot be asked one line says so and the bank goes out all the same;
// where the program has no logind (its static build) nothing is said.
TEST_F(SgDrives, TheMachineIsKeptUpFromTheFirstBankToTheRelease) {
  struct Row {
    const char *name;
    bool lock;
    const char *error;
    const char *told;
  } rows[] = {
      {"logind gives the lock", true, "", nullptr},
      {"no logind", false, "no system bus: No such file or directory",
       "cdrwflash-sg: logind cannot be asked (no system bus: No such file or directory): nothing keeps the machine"
       " from sleeping or shutting down; the run goes on."},
      {"built without logind", false, "", nullptr},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    said_.clear();
    std::vector<std::string> asked, told;
    int ours[2] = {-1, -1};  // the lock: logind keeps the read end
    ASSERT_EQ(pipe(ours), 0);
    auto d = drives();
    d->set_inhibitor(
        [&](const std::string &why, std::string &error) {
          asked.push_back(why);
          error = r.error;
          return r.lock ? ours[1] : -1;
        },
        [&](const std::string &line) { told.push_back(line); });
    EXPECT_EQ(inquiry(*d), 1);
    ASSERT_TRUE(d->claim(0));
    EXPECT_TRUE(asked.empty());
    uint8_t bank[sg::kBankBytes] = {};
    const uint8_t packet[12] = {0x55, 0x10, 0x2B};
    uint8_t error = 0;
    for (int i = 0; i < 2; ++i) {
      int before = bus_.commands();
      d->command(0, packet, 2, bank, sizeof bank, error);
      EXPECT_EQ(bus_.commands(), before + 1);
    }
    EXPECT_EQ(asked, std::vector<std::string>{"firmware upgrade of /dev/sg1 (sr0)"});
    EXPECT_EQ(told, r.told ? std::vector<std::string>{r.told} : std::vector<std::string>{});
    EXPECT_TRUE(said_.empty());
    pollfd end{ours[0], POLLIN, 0};
    EXPECT_EQ(poll(&end, 1, 0), 0);  // held
    d->release();
    if (r.lock) {
      EXPECT_EQ(poll(&end, 1, 0), 1);  // let go: logind sees the end of its pipe
      EXPECT_TRUE(end.revents & POLLHUP);
    } else {
      close(ours[1]);
    }
    close(ours[0]);
  }
}

// The kernel resets a drive whose command times out: never a flashing one.
TEST(SgTimeouts, LongEnoughForABankTheFlashTheLaserAndTheTray) {
  struct Row {
    uint8_t opcode;
    uint8_t direction;
    unsigned ms;
  } rows[] = {
      {0x55, 2, 300000},  // a bank, and the last one's flash write
      {0x66, 0, 30000},   // the laser adjustment's vendor command
      {0x66, 1, 30000},   // and its status
      {0x1B, 0, 30000},   // the tray
      {0x12, 1, 5000},    // INQUIRY
      {0x5A, 1, 5000},    // MODE SENSE(10)
  };
  for (const Row &r : rows) {
    const uint8_t packet[12] = {r.opcode};
    EXPECT_EQ(sg::timeout_ms(packet, r.direction), r.ms) << std::hex << int(r.opcode);
  }
}

// The whole program: each refusal is one line, status 1, and no command
// that changes the drive went out.
TEST(SgRefusals, EndTheRunWithOneLineAndStatusOne) {
  faults::Workspace ws;
  std::string image = ws.example();
  std::ofstream("mounts") << "/dev/sr0 /media/cdrom iso9660 ro 0 0\n";
  struct Row {
    const char *environment;
    const char *line;
  } rows[] = {
      {"CDRWFLASH_FAKE_MOUNTS=mounts", "/dev/sg1 (sr0) is mounted: unmount it before the upgrade."},
      {"CDRWFLASH_FAKE_LIMIT=32768", "/dev/sg1 (sr0) moves 32768 bytes at most in one command, less than a bank."},
      {"CDRWFLASH_FAKE_OPEN_ERRNO=13", "/dev/sg1 (sr0) cannot be opened read-write: run as root or in the disk group."},
      {"CDRWFLASH_FAKE_BLOCK_BUSY=1", "/dev/sg1 (sr0) is in use by another program: it cannot be held alone."},
  };
  for (const Row &r : rows) {
    faults::RunResult run =
        faults::run_subprocess(faults::default_pc_with(""), {image}, "cdrwflash-sg-fake", r.environment);
    ASSERT_FALSE(run.lines.empty()) << r.environment;
    EXPECT_EQ(run.lines.back(), r.line) << r.environment;
    EXPECT_TRUE(run.rehearsal_told) << "the rehearsal switch went unsaid: " << r.environment;
    EXPECT_EQ(run.status, 1) << r.environment;
    EXPECT_EQ(faults::trace_lines(run.trace, " packet 55 ").size(), 0u) << r.environment;
    EXPECT_EQ(faults::trace_lines(run.trace, " packet 1B ").size(), 0u) << r.environment;
  }
}

// Test firmware without CDRWFLASH_REHEARSAL=1: a named image and the
// default image before the search, service.bin when the file checks open
// it, before the given position's INQUIRY.
TEST(SgRefusals, TestFirmwareIsRefusedWithoutTheRehearsalSwitch) {
  faults::Workspace ws;
  std::string image = ws.example();
  std::ofstream("vendor.bin", std::ios::binary) << support::vendor_firmware(5, "    A");
  const std::string title = "CDRW Firmware Upgrade program (V5.0)";
  const std::string tail = ": test firmware for rehearsals. Real firmware: the drive's vendor.";
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> lines;
    size_t inquiries;  // the only packets sent
  } rows[] = {
      {{}, {title, "Default image" + tail}, 0},
      {{image}, {title, image + tail}, 0},
      {{"0", "vendor.bin"}, {title, "service.bin" + tail}, 0},
  };
  for (const Row &r : rows) {
    std::string named = r.args.empty() ? "the default image" : r.args.back();
    faults::RunResult run =
        faults::run_subprocess(faults::default_pc_with(""), r.args, "cdrwflash-sg-fake", "CDRWFLASH_REHEARSAL=");
    EXPECT_EQ(run.lines, r.lines) << named;
    EXPECT_EQ(run.status, 1) << named;
    EXPECT_FALSE(run.rehearsal_told) << named;
    EXPECT_EQ(faults::trace_lines(run.trace, " command A0").size(), r.inquiries) << named;
    EXPECT_EQ(faults::trace_lines(run.trace, " packet 12 ").size(), r.inquiries) << named;
  }
}

// The rehearsal switch on a PC without a sign of an emulator: the refusal
// stands, and says why the switch did not count.
TEST(SgRefusals, TheRehearsalSwitchCountsOnlyOnAnEmulator) {
  faults::Workspace ws;
  std::string image = ws.example();
  faults::RunResult run = faults::run_subprocess(faults::default_pc_with(""), {image}, "cdrwflash-sg-fake",
                                                 "CDRWFLASH_REHEARSAL=1 CDRWFLASH_FAKE_REAL_PC=1");
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           "CDRW Firmware Upgrade program (V5.0)",
                           image + ": test firmware for rehearsals. Real firmware: the drive's vendor.",
                           "The rehearsal switch is set, but this PC is not an emulator.",
                       }));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(faults::trace_lines(run.trace, " command A0").empty());
}

// What Linux shows of an emulator's firmware, under a folder standing for /.
TEST(SgEmulator, SignsAreQemusAndBochsFirmware) {
  struct Row {
    const char *vendor;  // null: no DMI
    bool fw_cfg;
    bool emulator;
  } rows[] = {
      {"QEMU\n", false, true},       {"Bochs\n", false, true},
      {"Dell Inc.\n", false, false}, {"QEMUX\n", false, false},
      {"LENOVO\n", true, true},      {nullptr, false, false},
      {nullptr, true, true},         {"To Be Filled By O.E.M.\n", false, false},
  };
  for (const Row &r : rows) {
    TempDir root;
    if (r.vendor) root.write("sys/class/dmi/id/sys_vendor", r.vendor);
    if (r.fw_cfg) fs::create_directories(root.path() + "/sys/firmware/qemu_fw_cfg");
    EXPECT_EQ(sg::emulator_signs(root.path()), r.emulator) << (r.vendor ? r.vendor : "no DMI") << r.fw_cfg;
  }
}

// The real program refuses a named node of the wrong kind before it opens
// anything, and finds no drive where sysfs shows none.
TEST(SgProgram, RefusesANamedNodeThatIsNoSgNode) {
  std::string program = std::string(CDRW_BUILD_DIR) + "/cdrwflash-sg";
  std::string command = "CDRWFLASH_DEVICES=/dev/null '" + program + "' </dev/null >sg-out.txt 2>sg-err.txt";
  int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  std::ifstream err("sg-err.txt");
  std::string line;
  std::getline(err, line);
  EXPECT_EQ(line, "cdrwflash-sg: /dev/null is not a SCSI generic node (/dev/sgN)");
  std::ifstream out("sg-out.txt");
  EXPECT_EQ(out.peek(), std::char_traits<char>::eof());
}

}  // namespace
