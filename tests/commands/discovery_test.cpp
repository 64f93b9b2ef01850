// The search for drives at the four positions, on simulated PCs of
// different shapes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/catalogue.h"
#include "commands/discovery.h"
#include "platform/dos.h"
#include "transport/transport_fixture.h"

namespace {

using transport_test::give_back;
using transport_test::SpinnerWatch;
using transport_test::trace_lines;

// The system's start before discovery: masks saved, the heading printed.
int16_t search(support::TestPc &pc) {
  save_org_mask();
  memsize = 40960;
  return find_drives();
}

// The cast comes before the division, so fractions of a second survive for the EXPECT_NEAR checks.
double seconds(const support::TestPc &pc, host::Nanos at) {
  (void)pc;
  return static_cast<double>(at) / host::kSecond;
}

// Looks at raw bytes, so for a struct every field and any padding must be zero; a length of 0
// counts as all zero.
bool all_zero(const void *p, size_t n) {
  const auto *b = static_cast<const uint8_t *>(p);
  for (size_t i = 0; i < n; i++)
    if (b[i]) return false;
  return true;
}

// Matches only at the start of a trace line, with the vector in hex as the trace writes it. It
// scans the whole trace, and give_back logs "vector 76 set" lines of its own, so ask before
// calling give_back.
bool vector_set(const support::TestPc &pc, const char *vector) {
  for (const std::string &line : trace_lines(pc))
    if (line.rfind(std::string("vector ") + vector + " set", 0) == 0) return true;
  return false;
}

TEST(Discovery, AnEmptyPcShowsTwoChannelLinesOf60Steps) {
  support::TestPc pc("[pc]\n");
  SpinnerWatch watch(pc);
  EXPECT_EQ(search(pc), 0);
  EXPECT_EQ(pc.row(2), "Check IDE #1 ok.");
  EXPECT_EQ(pc.row(3), "Check IDE #2 ok.");
  EXPECT_EQ(wherey(), 4);
  EXPECT_EQ(wherex(), 1);
  // Each line: the anchor's backslash and 30 turns for each position.
  EXPECT_EQ(watch.steps_on_row(2), 1 + 60);
  EXPECT_EQ(watch.steps_on_row(3), 1 + 60);
  // 120 turns in all, four positions of 30 each at about 100 ms a turn, make the 12 seconds.
  EXPECT_NEAR(seconds(pc, pc.clock().now()), 12.0, 0.1);
  EXPECT_TRUE(all_zero(found_drive, sizeof found_drive));
  EXPECT_FALSE(vector_set(pc, "76"));
  EXPECT_FALSE(vector_set(pc, "77"));
  // The registers of the last position stay selected.
  EXPECT_EQ(ide_data_reg, 0x170);
  // 0x170 is the secondary channel's data port, and 0xB0 is 0xA0 with bit 4 set, which selects the
  // slave: together position 3.
  EXPECT_EQ(drive_sel, 0xB0);
  give_back(pc);
}

TEST(Discovery, AHardDiskAndACdrwDrive) {
  support::TestPc pc;  // ATA disk on primary master, the drive on primary slave
  SpinnerWatch watch(pc);
  EXPECT_EQ(search(pc), 1);
  // Slots fill in order of discovery while drive_num keeps the position, so the drive at position
  // 1 sits in slot 0.
  EXPECT_EQ(found_drive[0].drive_num, 1);
  // Vendor padded to 8 characters, then product padded to 16. Building the string stops at the
  // first NUL, so equality also proves that one follows the 24 characters.
  EXPECT_EQ(std::string(found_drive[0].model_name), "ATAPI   CD-R/RW         ");
  EXPECT_EQ(std::string(found_drive[0].firmware_version), "1.00  ");
  EXPECT_TRUE(all_zero(&found_drive[1], 3 * sizeof(Drives)));
  // The disk costs its 30 misses; the drive shows its signature at once.
  EXPECT_EQ(watch.steps_on_row(2), 1 + 30);
  EXPECT_EQ(watch.steps_on_row(3), 1 + 60);
  EXPECT_EQ(pc.row(2), "Check IDE #1 ok.");
  EXPECT_TRUE(vector_set(pc, "76"));
  EXPECT_FALSE(vector_set(pc, "77"));
  give_back(pc);
}

TEST(Discovery, ADriveOnTheSecondarySlaveOnly) {
  support::TestPc pc("[[drive]]\nposition = 3\n");
  SpinnerWatch watch(pc);
  EXPECT_EQ(search(pc), 1);
  EXPECT_EQ(found_drive[0].drive_num, 3);
  EXPECT_EQ(watch.steps_on_row(2), 1 + 60);
  EXPECT_EQ(watch.steps_on_row(3), 1 + 30);
  // The primary line closes after its 60 misses, about 6 seconds in.
  ASSERT_EQ(watch.steps().size(), 92u);
  // Step 0 is the first line's anchor and steps 1 to 60 are its turns, so index 60 is the last
  // miss on the primary channel. The total of 92 is 61 steps there and 31 on the secondary.
  EXPECT_NEAR(seconds(pc, watch.steps()[60]), 6.0, 0.1);
  EXPECT_NEAR(seconds(pc, watch.steps()[61]), 6.0, 0.1);  // the second line's anchor
  EXPECT_FALSE(vector_set(pc, "76"));
  EXPECT_TRUE(vector_set(pc, "77"));
  give_back(pc);
}

TEST(Discovery, RevisionFromShortAndFullAnswers) {
  struct Case {
    int bytes;
    const char *extra;
    // Four characters of revision (answer bytes 32 to 35), two from bytes 36 and 37, and a closing
    // NUL.
    char expected[7];
  };
  const Case cases[] = {
      {36, "XY", {'2', '.', '0', '1', ' ', 0, 0}},  // the blank stands for byte 36
      {37, "XY", {'2', '.', '0', '1', 'X', 0, 0}},
      {38, "XY", {'2', '.', '0', '1', 'X', 'Y', 0}},
      {30, "XY", {0, 0, 0, 0, ' ', 0, 0}},  // nothing reaches the revision
  };
  for (const Case &c : cases) {
    support::TestPc pc("[[drive]]\nposition = 0\nrevision = \"2.01\"\ninquiry_extra = \"" + std::string(c.extra) +
                       "\"\ninquiry_bytes = " + std::to_string(c.bytes) + "\n");
    // found_drive is global and outlives each simulated PC. Without this, the 30-byte case could
    // still show the "2.01XY" of the 38-byte case before it.
    memset(found_drive, 0, sizeof found_drive);  // as at the start of a run
    EXPECT_EQ(search(pc), 1) << c.bytes;
    // The explicit length of 7 makes the comparison cover the NULs inside the field, where a plain
    // string would stop at the first.
    EXPECT_EQ(std::string(found_drive[0].firmware_version, 7), std::string(c.expected, 7)) << c.bytes;
    give_back(pc);
  }
}

TEST(Discovery, AFullProductIdentificationStillEndsInNuls) {
  support::TestPc pc("[[drive]]\nposition = 0\nproduct = \"CD-R/RW 52X MAXI\"\n");
  EXPECT_EQ(search(pc), 1);
  // This product fills all 16 characters, so no padding blank separates the name from the NULs
  // checked next.
  EXPECT_EQ(memcmp(found_drive[0].model_name, "ATAPI   CD-R/RW 52X MAXI", 24), 0);
  EXPECT_TRUE(all_zero(found_drive[0].model_name + 24, 6));
  give_back(pc);
}

TEST(Discovery, AFailingDeviceLeavesItsSlotToTheNextOne) {
  support::TestPc pc(
      "[[drive]]\nposition = 0\nproduct = \"BROKEN\"\n[[drive.fault]]\ncommand = \"inquiry\"\nnth = 0\n"
      "error = 0x54\n[[drive]]\nposition = 2\n");
  EXPECT_EQ(search(pc), 1);
  // The failed INQUIRY at position 0 used up no slot, so the drive at position 2 lands in slot 0
  // and slot 1 stays empty.
  EXPECT_EQ(found_drive[0].drive_num, 2);
  EXPECT_EQ(std::string(found_drive[0].model_name), "ATAPI   CD-R/RW         ");
  EXPECT_TRUE(all_zero(&found_drive[1], sizeof(Drives)));
  // Its signature was seen, so its channel was taken over all the same.
  EXPECT_TRUE(vector_set(pc, "76"));
  give_back(pc);
}

TEST(Discovery, DrivesOnBothChannelsTakeBothVectorsGivenBackPrimaryFirst) {
  support::TestPc pc(
      "[[drive]]\nposition = 1\nrevision = \"1.10\"\n[[drive]]\nposition = 2\n"
      "vendor = \"OTHER\"\n");
  EXPECT_EQ(search(pc), 2);
  EXPECT_EQ(found_drive[0].drive_num, 1);
  EXPECT_EQ(std::string(found_drive[0].firmware_version), "1.10  ");
  EXPECT_EQ(found_drive[1].drive_num, 2);
  EXPECT_EQ(std::string(found_drive[1].model_name), "OTHER   CD-R/RW         ");
  EXPECT_EQ(pc.hw().get_vector(0x76), cdrom_1st_irq);
  EXPECT_EQ(pc.hw().get_vector(0x77), cdrom_2nd_irq);
  // Marks the end of the trace so far, so that the lines logged when the search took the vectors
  // are not counted with those of give_back.
  size_t from = trace_lines(pc).size();
  give_back(pc);
  std::vector<std::string> lines = trace_lines(pc);
  std::vector<std::string> vectors;
  for (size_t i = from; i < lines.size(); i++)
    if (lines[i].rfind("vector ", 0) == 0) vectors.push_back(lines[i]);
  ASSERT_EQ(vectors.size(), 2u);
  EXPECT_EQ(vectors[0], "vector 76 set (the BIOS's)");
  EXPECT_EQ(vectors[1], "vector 77 set (the BIOS's)");
}

TEST(Discovery, MuteAndSlowDevices) {
  // A mute device never shows the signature; one whose reset takes 250 ms
  // shows it on the fourth read.
  support::TestPc pc("[[drive]]\nposition = 0\ntype = \"mute\"\n[[drive]]\nposition = 2\nreset_ms = 250\n");
  SpinnerWatch watch(pc);
  EXPECT_EQ(search(pc), 1);
  EXPECT_EQ(found_drive[0].drive_num, 2);
  EXPECT_EQ(watch.steps_on_row(2), 1 + 60);
  // With reads about 100 ms apart, those at 0, 100 and 200 ms miss and the one at 300 ms succeeds:
  // 3 turns, then 30 for the empty slave.
  EXPECT_EQ(watch.steps_on_row(3), 1 + 3 + 30);
  give_back(pc);
}

TEST(Discovery, IdentificationHelpers) {
  {
    // The inner block ends this PC's life before the empty one is built.
    support::TestPc pc("[[drive]]\nposition = 1\nrevision = \"3.00\"\n");
    save_org_mask();
    transport_test::select_position(1);
    EXPECT_EQ(is_atapi_cdrom_drive(), 1);
    EXPECT_EQ(pc.hw().get_vector(0x76), cdrom_1st_irq);
    EXPECT_EQ(CheckID(), 1);
    EXPECT_STREQ(model_name, "ATAPI   CD-R/RW         ");
    EXPECT_STREQ(firmware_version, "3.00  ");
    // Overwrites vendor and product in the INQUIRY answer, which start at byte 8. CheckID judges
    // what lies in receive_mem, so the changed name alone turns its result to 0, with the drive
    // itself unchanged.
    memcpy(receive_mem + 8, "ATAPI   CD-ROM ", 15);
    EXPECT_EQ(CheckID(), 0);
    give_back(pc);
  }
  support::TestPc empty("[pc]\n");
  save_org_mask();
  transport_test::select_position(1);
  EXPECT_EQ(is_atapi_cdrom_drive(), 0);
  give_back(empty);
}

}  // namespace
