// The machine file: defaults, every kind of mistake refused with its place.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/drives/machine_file.h"

namespace {

// One faulty machine file and the complete message it must produce. The message is compared whole,
// so its wording and its place both count.
struct Refused {
  const char *text;
  const char *error;
};

// Messages start with the file name, line and column, both counted from 1. In the first entry the
// value 256 follows the 14 characters "master_mask = " on the second line, hence 2:15. A bad value
// is reported at the value, an unknown key at the key, and a missing key at the start of its
// table. For lists, a wrong count points at the bracket and a bad element at that element: 300 in
// [1, 2, 300] is at column 28, the list at 21.
const Refused kRefused[] = {
    {"[pc]\nmaster_mask = 256\n", "m.toml:2:15: 'master_mask' must be from 0 to 255, not 256"},
    // Non-ASCII characters where the parser looks for whitespace.
    {"[[drive]]\nposition = 1 \xc3\xa9\n",
     "m.toml:2:14: Error while parsing key-value pair: expected a comment or whitespace, saw '\xc3\xa9'"},
    {"[[drive]]\nposition\xcc\x98 = 1\n",
     "m.toml:2:9: Error while parsing key-value pair: expected '=', saw '\xcc\x98'"},
    {"[pc]\nslave_mask = \"8F\"\n", "m.toml:2:14: 'slave_mask' must be an integer"},
    {"[pc]\ncolour = 1\n", "m.toml:2:1: unknown key 'colour' in [pc]"},
    {"pc = 3\n", "m.toml:1:6: [pc] must be a table"},
    {"speed = 3\n", "m.toml:1:1: unknown key 'speed' in the machine file"},
    {"[[drive]]\ntype = \"atapi\"\n", "m.toml:1:1: a [[drive]] needs 'position' (0 to 3)"},
    {"[[drive]]\nposition = 4\n", "m.toml:2:12: 'position' must be from 0 to 3, not 4"},
    {"[[drive]]\nposition = -1\n", "m.toml:2:12: 'position' must be from 0 to 3, not -1"},
    {"[[drive]]\nposition = 1.0\n", "m.toml:2:12: 'position' must be an integer"},
    {"[[drive]]\nposition = 2\n[[drive]]\nposition = 2\n", "m.toml:4:12: two devices at position 2"},
    {"[[drive]]\nposition = 1\ntype = \"scsi\"\n", "m.toml:3:8: 'type' must be \"atapi\", \"ata\" or \"mute\""},
    {"[[drive]]\nposition = 1\nvendor = \"TOOLONGVENDOR\"\n", "m.toml:3:10: 'vendor' is longer than 8 characters"},
    {"[[drive]]\nposition = 1\nproduct = \"CD-R/RW 52X 12345\"\n",
     "m.toml:3:11: 'product' is longer than 16 characters"},
    {"[[drive]]\nposition = 1\nrevision = \"1.000\"\n", "m.toml:3:12: 'revision' is longer than 4 characters"},
    {"[[drive]]\nposition = 1\nrevision = \"1\\t0\"\n", "m.toml:3:12: 'revision' must be printable ASCII"},
    {"[[drive]]\nposition = 1\ninquiry_bytes = 97\n", "m.toml:3:17: 'inquiry_bytes' must be from 0 to 96, not 97"},
    {"[[drive]]\nposition = 1\nblock_bytes = 1\n", "m.toml:3:15: 'block_bytes' must be from 2 to 65535, not 1"},
    {"[[drive]]\nposition = 1\npacket_interrupt = 1\n", "m.toml:3:20: 'packet_interrupt' must be true or false"},
    {"[[drive]]\nposition = 1\nflash_ms = 600001\n", "m.toml:3:12: 'flash_ms' must be from 0 to 600000, not 600001"},
    {"[[drive]]\nposition = 1\ninterrupt_every_ms = -1\n",
     "m.toml:3:22: 'interrupt_every_ms' must be from 0 to 60000, not -1"},
    {"[[drive]]\nposition = 1\nupgrade_signature = [1, 2]\n",
     "m.toml:3:21: 'upgrade_signature' must be a list of 3 bytes"},
    {"[[drive]]\nposition = 1\nupgrade_signature = [1, 2, 300]\n",
     "m.toml:3:28: 'upgrade_signature' must be a list of 3 bytes"},
    {"[[drive]]\nposition = 1\nlaser = []\n", "m.toml:3:9: 'laser' needs at least one entry"},
    {"[[drive]]\nposition = 1\nlaser = [ { seconds = 5, result = \"maybe\" } ]\n",
     "m.toml:3:35: 'result' must be \"ok\", \"fail\" or \"never\""},
    {"[[drive]]\nposition = 1\nlaser = [ { seconds = -1 } ]\n", "m.toml:3:23: 'seconds' must be from 0 to 86400"},
    {"[[drive]]\nposition = 1\nlaser = [ { second = 1 } ]\n", "m.toml:3:13: unknown key 'second' in a laser entry"},
    {"[[drive]]\nposition = 1\nlaser = [ { status = [0x80, 0] } ]\n",
     "m.toml:3:22: 'status' must be a list of 4 bytes"},
    {"[[drive]]\nposition = 1\nstate = \"\"\n", "m.toml:3:9: 'state' must name a file"},
    {"[[drive]]\nposition = 1\n[[drive.fault]]\nnth = 1\nerror = 0x24\n", "m.toml:3:1: a fault needs 'command'"},
    {"[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"eject\"\nerror = 0x24\n",
     "m.toml:4:11: unknown fault command 'eject'"},
    {"[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = 256\nerror = 0x24\n",
     "m.toml:4:11: 'command' must be from 0 to 255, not 256"},
    {"[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\n",
     "m.toml:3:1: a fault needs exactly one of error, reject, hang, reason, ask_bytes"},
    {"[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nerror = 0x24\nreject = 0x50\n",
     "m.toml:3:1: a fault needs exactly one of error, reject, hang, reason, ask_bytes"},
    {"[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nbank = 1\nerror = 0x24\n",
     "m.toml:5:8: 'bank' is for upgrade_page faults only"},
    {"[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"upgrade_page\"\nbank = 256\nerror = 0x24\n",
     "m.toml:5:8: 'bank' must be from 0 to 255, not 256"},
    {"[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nhang = \"forever\"\n",
     "m.toml:5:8: 'hang' must be \"busy\" or \"no_interrupt\""},
    {"[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nerror = 0\n",
     "m.toml:5:9: 'error' must be from 1 to 255, not 0"},
    {"[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nask_bytes = 65536\n",
     "m.toml:5:13: 'ask_bytes' must be from 1 to 65535, not 65536"},
    {"[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nnth = -1\nerror = 0x24\n",
     "m.toml:5:7: 'nth' must be from 0 to 1000000, not -1"},
    {"[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nerr = 0x24\n",
     "m.toml:5:1: unknown key 'err' in a fault"},
    {"[[drive]]\nposition = 1\nfault = 3\n", "m.toml:3:9: 'fault' must be a list of [[drive.fault]] tables"},
    {"[[drive]]\nposition = 1\nunit_attention = \"always\"\n",
     "m.toml:3:18: 'unit_attention' must be \"none\", \"after_restart\" or \"twice_after_restart\""},
    {"drive = 3\n", "m.toml:1:9: 'drive' must be a list of [[drive]] tables"},
    {"[[drive]]\nposition = 1\nvendor_firmware = [ { checksum = 1, role = \"normal\" } ]\n",
     "m.toml:3:21: a vendor firmware entry needs 'checksum', 'role' and 'revision'"},
    {"[[drive]]\nposition = 1\nvendor_firmware = [ { checksum = 0x10000, role = \"normal\", revision = \"1.30\" } ]\n",
     "m.toml:3:34: 'checksum' must be from 0 to 65535, not 65536"},
    {"[[drive]]\nposition = 1\nvendor_firmware = [ { checksum = 1, role = \"new\", revision = \"1.30\" } ]\n",
     "m.toml:3:44: 'role' must be \"service\" or \"normal\""},
    {"[[drive]]\nposition = 1\nvendor_firmware = [ { checksum = 1, role = \"normal\", revision = \"1.3\" } ]\n",
     "m.toml:3:65: 'revision' must be four characters"},
};

}  // namespace

TEST(MachineFile, EveryMistakeIsRefusedWithItsPlace) {
  for (const Refused &r : kRefused) {
    // Declared inside the loop, so a message left by one entry cannot satisfy the next.
    std::string error;
    EXPECT_FALSE(sim::parse_machine_text(r.text, "m.toml", error)) << r.text;
    EXPECT_EQ(error, r.error) << r.text;
  }
}

// Checks only that the message begins with the file and the line. The column and the wording are
// left open here.
TEST(MachineFile, SyntaxErrorsCarryTheirPlace) {
  std::string error;
  EXPECT_FALSE(sim::parse_machine_text("[pc]\nmaster_mask = = 3\n", "m.toml", error));
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the message has this prefix.
  EXPECT_EQ(error.rfind("m.toml:2:", 0), 0u) << error;
}

TEST(MachineFile, DefaultsForEveryKey) {
  std::string error;
  // position is the one key a [[drive]] cannot do without, so this is the shortest drive that
  // parses and everything else read below is a default.
  auto m = sim::parse_machine_text("[[drive]]\nposition = 3\n", "m.toml", error);
  // ASSERT, since the lines after it dereference the result; the parser's message is printed when
  // there is none.
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->master_mask, 0xB8);
  EXPECT_EQ(m->slave_mask, 0x8F);
  EXPECT_EQ(m->bios_disk_flag, 0x00);
  ASSERT_EQ(m->drives.size(), 1u);
  const sim::DriveConfig &d = m->drives[0];
  EXPECT_EQ(d.position, 3);
  EXPECT_EQ(d.type, sim::DeviceKind::atapi);
  EXPECT_EQ(d.vendor, "ATAPI");
  EXPECT_EQ(d.product, "CD-R/RW");
  EXPECT_EQ(d.revision, "1.00");
  // The two spaces fill the INQUIRY data up to the default 38 bytes: 8 bytes of header, 8 of
  // vendor, 16 of product and 4 of revision make 36.
  EXPECT_EQ(d.inquiry_extra, "  ");
  EXPECT_EQ(d.inquiry_bytes, 38);
  EXPECT_EQ(d.reset_ms, 0);
  EXPECT_TRUE(d.packet_interrupt);
  // The same size as one bank of the firmware upgrade, so with this default a bank goes over in a
  // single block.
  EXPECT_EQ(d.block_bytes, 40960);
  EXPECT_EQ(d.flash_ms, 30000);
  EXPECT_EQ(d.tray_ms, 1500);
  EXPECT_EQ(d.interrupt_every_ms, 0);
  // Left unset rather than filled with a value, which lets the drive fall back on the signature of
  // the build.
  EXPECT_FALSE(d.upgrade_signature);
  // Leaving out the key gives one entry, whereas an empty list is an error: see the entry with
  // laser = [] in the table above.
  ASSERT_EQ(d.laser.size(), 1u);
  EXPECT_EQ(d.laser[0].seconds, 25);
  EXPECT_EQ(d.laser[0].result, sim::LaserResult::ok);
  EXPECT_EQ(d.laser[0].status, (std::array<uint8_t, 4>{0x80, 0, 0, 0}));
  EXPECT_EQ(d.laser[0].running, (std::array<uint8_t, 4>{0x01, 0, 0, 0}));
  EXPECT_TRUE(d.state.empty());
  EXPECT_EQ(d.unit_attention, sim::UnitAttention::none);
  EXPECT_TRUE(d.faults.empty());

  // An empty text is a valid machine without any drive. It does not turn into the default machine,
  // which has two.
  auto empty = sim::parse_machine_text("", "m.toml", error);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->drives.empty());
}

TEST(MachineFile, EveryKeyRead) {
  const char *text = R"(
[pc]
master_mask = 0xB8
slave_mask = 0x0F
bios_disk_flag = 0x80

[[drive]]
position = 2
vendor = "OTHER"
product = "DVD-ROM 16X"
revision = "2.00"
inquiry_extra = "ab"
inquiry_bytes = 36
reset_ms = 40
packet_interrupt = false
block_bytes = 16384
flash_ms = 1000
tray_ms = 200
interrupt_every_ms = 7
upgrade_signature = [0x01, 0x02, 0x03]
unit_attention = "twice_after_restart"
vendor_firmware = [ { checksum = 0xCC1B, role = "service", revision = "0.05" },
                    { checksum = 0x1234, role = "normal", revision = "1.30" } ]
laser = [ { seconds = 2.5, result = "fail", status = [0x85, 2, 0, 0], running = [2, 0, 0, 0] },
          { seconds = 1, result = "never" } ]

[[drive.fault]]
command = "upgrade_page"
bank = 255
nth = 0
error = 0x31

[[drive.fault]]
command = 0x1B
hang = "no_interrupt"

[[drive]]
position = 0
type = "mute"
)";
  std::string error;
  auto m = sim::parse_machine_text(text, "m.toml", error);
  ASSERT_TRUE(m) << error;
  // 0x0F and not the default 0x8F. The settings written out in the text and read back here differ
  // from their defaults, so a key that was parsed but not stored would be noticed.
  EXPECT_EQ(m->slave_mask, 0x0F);
  EXPECT_EQ(m->bios_disk_flag, 0x80);
  ASSERT_EQ(m->drives.size(), 2u);
  // Drives keep the order of the file and are not sorted by position: index 0 is the drive at
  // position 2, and the one at position 0 comes second.
  const sim::DriveConfig &d = m->drives[0];
  EXPECT_EQ(d.vendor, "OTHER");
  EXPECT_EQ(d.inquiry_extra, "ab");
  EXPECT_EQ(d.inquiry_bytes, 36);
  EXPECT_EQ(d.reset_ms, 40);
  EXPECT_FALSE(d.packet_interrupt);
  EXPECT_EQ(d.block_bytes, 16384);
  EXPECT_EQ(d.interrupt_every_ms, 7);
  EXPECT_EQ(d.upgrade_signature, (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(d.unit_attention, sim::UnitAttention::twice_after_restart);
  ASSERT_EQ(d.vendor_firmware.size(), 2u);
  EXPECT_EQ(d.vendor_firmware[0].checksum, 0xCC1B);
  // The role is kept as a flag: "service" sets it and "normal" clears it.
  EXPECT_TRUE(d.vendor_firmware[0].service);
  EXPECT_EQ(d.vendor_firmware[1].revision, "1.30");
  EXPECT_FALSE(d.vendor_firmware[1].service);
  ASSERT_EQ(d.laser.size(), 2u);
  // seconds takes fractions, unlike the keys ending in _ms, which are compared with whole numbers.
  EXPECT_EQ(d.laser[0].seconds, 2.5);
  EXPECT_EQ(d.laser[0].status, (std::array<uint8_t, 4>{0x85, 2, 0, 0}));
  EXPECT_EQ(d.laser[1].result, sim::LaserResult::never);
  // In TOML a [[drive.fault]] belongs to the [[drive]] most recently opened, so both faults go to
  // the first drive. Moving them below the second [[drive]] would attach them to that one.
  ASSERT_EQ(d.faults.size(), 2u);
  // A command can be given by name or by number. A name selects its own enumerator; the number
  // 0x1B further down becomes the general opcode kind, with the byte stored beside it.
  EXPECT_EQ(d.faults[0].command, sim::FaultCommand::upgrade_page);
  EXPECT_EQ(d.faults[0].bank, 255);
  // A 0 written in the file is kept as it is and must not be mistaken for a missing key, which
  // reads as 1 in the second fault.
  EXPECT_EQ(d.faults[0].nth, 0);
  EXPECT_EQ(d.faults[0].kind, sim::FaultKind::error);
  // The number given with error ends up in value, while kind records which of the alternative keys
  // was used.
  EXPECT_EQ(d.faults[0].value, 0x31u);
  EXPECT_EQ(d.faults[1].command, sim::FaultCommand::opcode);
  EXPECT_EQ(d.faults[1].opcode, 0x1B);
  // The text after hang selects the kind itself: "no_interrupt" has a kind of its own.
  EXPECT_EQ(d.faults[1].kind, sim::FaultKind::hang_no_interrupt);
  EXPECT_EQ(d.faults[1].nth, 1);
  EXPECT_EQ(m->drives[1].type, sim::DeviceKind::mute);
}

// The machine built in code has to agree with the parser's defaults: vendor, product and both
// masks are the same values that DefaultsForEveryKey expects. A change to one of them needs the
// other to follow.
TEST(MachineFile, DefaultMachine) {
  sim::MachineConfig m = sim::default_machine();
  // Checked with ASSERT because both elements are indexed right after.
  ASSERT_EQ(m.drives.size(), 2u);
  EXPECT_EQ(m.drives[0].position, 0);
  EXPECT_EQ(m.drives[0].type, sim::DeviceKind::ata);
  EXPECT_EQ(m.drives[1].position, 1);
  EXPECT_EQ(m.drives[1].type, sim::DeviceKind::atapi);
  EXPECT_EQ(m.drives[1].vendor, "ATAPI");
  EXPECT_EQ(m.drives[1].product, "CD-R/RW");
  EXPECT_EQ(m.master_mask, 0xB8);
  EXPECT_EQ(m.slave_mask, 0x8F);
}

TEST(MachineFile, FilesAndStateFiles) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  fs::path dir = fs::temp_directory_path() / ("simhw-machine-file-" + std::to_string(::getpid()));
  // A failed ASSERT leaves the test before the cleanup on its last line, so a folder from an
  // earlier run with the same process id may still be there.
  fs::remove_all(dir);
  // The machine file goes into a subfolder so that a state path resolved against any other folder
  // would give a different result.
  fs::create_directories(dir / "sub");
  std::string error;

  EXPECT_FALSE(sim::load_machine_file((dir / "missing.toml").string(), error));
  EXPECT_EQ(error, (dir / "missing.toml").string() + ": cannot read the machine file");
  // A folder is told apart from a missing file and gets its own message.
  EXPECT_FALSE(sim::load_machine_file(dir.string(), error));
  EXPECT_EQ(error, dir.string() + ": cannot read: it is a folder");

  fs::path file = dir / "sub" / "pc.toml";
  { std::ofstream(file) << "[[drive]]\nposition = 1\nstate = \"drive1.state\"\n"; }
  // The stream that wrote the file was a temporary, closed at the end of its statement, so the
  // whole text is on disk by the time it is loaded.
  auto m = sim::load_machine_file(file.string(), error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->drives[0].state, (dir / "sub" / "drive1.state").string());  // beside the machine file
  // The state file is named but does not exist yet. That is no error: the drive starts with normal
  // firmware.
  EXPECT_FALSE(m->drives[0].service_firmware);

  { std::ofstream(dir / "sub" / "drive1.state") << "role = \"service\"\nrevision = \"0.90\"\n"; }
  // Loading the unchanged machine file again now finds the state file, and its role and revision
  // take the place of the configured ones; the revision would otherwise be 1.00.
  m = sim::load_machine_file(file.string(), error);
  ASSERT_TRUE(m) << error;
  EXPECT_TRUE(m->drives[0].service_firmware);
  EXPECT_EQ(m->drives[0].revision, "0.90");

  // A file that is not a drive's state is refused, never overwritten later.
  { std::ofstream(dir / "sub" / "drive1.state") << "[[drive]]\nposition = 1\n"; }
  EXPECT_FALSE(sim::load_machine_file(file.string(), error));
  // The place refers to the state file and not to the machine file that named it. Column 3 is the
  // key behind the two opening brackets.
  EXPECT_EQ(error, (dir / "sub" / "drive1.state").string() + ":1:3: unknown key 'drive' in a drive's state file");
  { std::ofstream(dir / "sub" / "drive1.state") << "role = \"boot\"\nrevision = \"0.90\"\n"; }
  EXPECT_FALSE(sim::load_machine_file(file.string(), error));
  // Here the key is known and only its value is bad, so the place is that of the value: "role = "
  // takes 7 characters, which puts it at column 8.
  EXPECT_EQ(error, (dir / "sub" / "drive1.state").string() + ":1:8: 'role' must be \"normal\" or \"service\"");
  fs::remove_all(dir);
}
