// The image tool as the build and its users run it, on files in a temporary
// folder; program files are checked with the system's locator on the
// simulated PC.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "build_config.h"
#include "image/image.h"
#include "image/image_test_files.h"
#include "image_format.h"
#include "platform/dos.h"
#include "support/support.h"
#include "support/vendor_firmware.h"
#include "transport/interrupt_capture.h"

// POSIX leaves this declaration to the program; the tool is started with the test's own
// environment.
extern char **environ;

namespace {

using imagetest::Bytes;
using imagetest::read_bytes;
using imagetest::TempDir;
using imagetest::write_bytes;

// What one run of the tool left behind: its exit status, or -1 if it did not start or did not exit
// normally, and its two output streams in full.
struct ToolRun {
  int status;
  std::string out, err;
};

// Reads a whole file as text, for comparing with strings; throws if it cannot be opened.
std::string slurp(const std::string &path) {
  Bytes b = read_bytes(path);
  return std::string(b.begin(), b.end());
}

// Runs the image tool as a separate process and waits for it. Its output goes to files, so however
// much it prints, it cannot block on a full pipe while the test waits. Those files have a folder
// of their own, which keeps them out of the listings that tests make of their working folder.
ToolRun tool(const std::vector<std::string> &args) {
  TempDir streams;
  const std::string out = streams.file("out"), err = streams.file("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // An empty standard input: a read by the tool would end at once instead of waiting for the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // By convention the first argument is the program's own name; the caller's arguments follow it.
  std::vector<std::string> copies{CDRW_IMAGE_TOOL};
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // The pointers lead into the strings of copies, so copies must not grow or go away until the
  // spawn is done. The null pointer after them marks the end of the list.
  for (auto &a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, CDRW_IMAGE_TOOL, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself rather than setting errno. There is no child to
  // wait for in this case.
  if (rc != 0) return {-1, "", std::string("spawn failed: ") + std::strerror(rc)};
  int status = 0;
  // The wait must come before the files are read, or the output could still be incomplete.
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// Adds bytes independently of the tool's own code, so that a mistake there cannot hide itself. The
// 32-bit total has room for a whole image, 262144 x 255 = 66846720, before the low 16 bits are
// taken.
uint16_t sum(const Bytes &b, size_t from, size_t count) {
  uint32_t s = 0;
  for (size_t i = from; i < from + count; ++i) s += b[i];
  return static_cast<uint16_t>(s);
}

// The range must lie within b; nothing here checks it.
std::string text(const Bytes &b, size_t from, size_t count) {
  return std::string(b.begin() + from, b.begin() + from + count);
}

// Reads the trailer's digits with the standard library. It throws when the text does not start
// with a number, and stops at the first character that is not a digit.
uint16_t hex_value(const std::string &digits) { return static_cast<uint16_t>(std::stoul(digits, nullptr, 16)); }

// Copies of the locator's global results: where the data of each bank starts, and where the
// trailer starts. An entry of 0 means not found.
struct Found {
  std::array<uint32_t, 7> data_address;
  uint32_t AGID_ptr;
};

// The system's locator on the simulated PC, as main runs it on its own file.
Found locate(const std::string &path) {
  // The simulated PC has to exist before the first dos_ call and outlive the last one.
  support::TestPc pc;
  EXPECT_EQ(dos_open(path.c_str(), &rfd), 1) << path;
  // The locator takes the open file and its length from globals, so both are set before it runs.
  filesize = dos_filelength(rfd);
  FindEntryPoint();
  dos_close(rfd);
  Found f{};
  // Copied out because the next run of the locator writes to the same globals.
  for (int k = 0; k < 7; ++k) f.data_address[k] = data_address[k];
  f.AGID_ptr = AGID_ptr;
  return f;
}

// Banks 0 to 5 are full; bank 6 holds the remaining 16384 bytes.
constexpr uint32_t bank_size(int k) { return k == 6 ? LAST_BANK_SIZE : BANK_SIZE; }

// The default image found in a program file is the image file's bytes.
void expect_image_inside(const std::string &program, const Bytes &image) {
  // Compares a program's embedded image with the image file it came from. The trailer appears
  // twice in the program: once by itself ahead of the first header, and again as the first nine
  // bytes of bank 0, since an image starts with its trailer.
  const Found f = locate(program);
  const Bytes file = read_bytes(program);
  // Zero is what the locator leaves when it finds no header, and the checks below would then
  // compare bytes of the program itself.
  ASSERT_NE(f.AGID_ptr, 0u);
  EXPECT_EQ(text(file, f.AGID_ptr, TRAILER_SIZE), text(image, 0, TRAILER_SIZE));
  for (int k = 0; k < 7; ++k) {
    // Each bank must follow directly on the one before. With the trailer at 91, bank 0 starts at
    // 91 + 9 + 30 = 130 and bank 1 at 130 + 40960 + 30 = 41120.
    ASSERT_EQ(f.data_address[k],
              k == 0 ? f.AGID_ptr + TRAILER_SIZE + HEADER_SIZE : f.data_address[k - 1] + BANK_SIZE + HEADER_SIZE)
        << "bank " << k;
    // Checked before the comparison, which would otherwise read past the end of a file cut short.
    ASSERT_LE(f.data_address[k] + bank_size(k), file.size());
    EXPECT_TRUE(std::equal(image.begin() + BANK_SIZE * k, image.begin() + BANK_SIZE * k + bank_size(k),
                           file.begin() + f.data_address[k]))
        << "bank " << k;
  }
  // The last bank ends the file; nothing may follow it.
  EXPECT_EQ(file.size(), f.data_address[6] + LAST_BANK_SIZE);
}

TEST(MakeImage, WritesAnImageWhoseTrailerChecksumCoversItself) {
  TempDir dir;
  const std::string image = dir.file("new.bin");
  ToolRun r = tool({"make-image", "--agid", "1.0 X", "--revision", "2.34", "--seed", "9", "-o", image});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Bytes b = read_bytes(image);
  ASSERT_EQ(b.size(), IMAGE_SIZE);
  // The sum runs over the whole file, the four digits at its start included.
  EXPECT_EQ(hex_value(text(b, 0, 4)), sum(b, 0, IMAGE_SIZE));
  EXPECT_EQ(text(b, 4, 5), "1.0 X");
  // The identity record starts at byte 32: eight characters of mark, then the role at 40 and the
  // revision at 41 to 44.
  EXPECT_EQ(text(b, 32, 8), "CDRWFWID");
  EXPECT_EQ(b[40], 'N');
  EXPECT_EQ(text(b, 41, 4), "2.34");

  ToolRun shown = tool({"show", image});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::string digits = text(b, 0, 4);
  // The output is compared as a whole, so a change to the wording, the spacing or the order of the
  // lines shows here.
  EXPECT_EQ(shown.out, image +
                           ": image file, 262144 bytes\n"
                           "kind      test firmware, made by cdrw-image for rehearsals (the simulated PC, emulators);"
                           " refused on a real PC\n"
                           "trailer   checksum \"" +
                           digits +
                           "\", applicability id \"1.0 X\"\n"
                           "checksum  " +
                           digits +
                           ": matches the trailer\n"
                           "role      N (normal firmware)\n"
                           "revision  \"2.34\"\n");

  // The same seed gives the same file; another seed another one.
  ASSERT_EQ(
      tool({"make-image", "--agid", "1.0 X", "--revision", "2.34", "--seed", "9", "-o", dir.file("again.bin")}).status,
      0);
  EXPECT_EQ(read_bytes(dir.file("again.bin")), b);
  ASSERT_EQ(
      tool({"make-image", "--agid", "1.0 X", "--revision", "2.34", "--seed", "10", "-o", dir.file("other.bin")}).status,
      0);
  EXPECT_NE(read_bytes(dir.file("other.bin")), b);
}

TEST(MakeImage, TakesTheBankBytesFromARawFile) {
  TempDir dir;
  Bytes raw = imagetest::noise(IMAGE_SIZE, 4);
  write_bytes(dir.file("raw.bin"), raw);
  // The raw file has the full image size and no room of its own for a trailer or an identity, so
  // those two overwrite part of it.
  ToolRun r = tool({"make-image", "--agid", "    A", "--role", "S", "--revision", "0.01", "--rewrite",
                    dir.file("raw.bin"), "-o", dir.file("img.bin")});
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes b = read_bytes(dir.file("img.bin"));
  ASSERT_EQ(b.size(), IMAGE_SIZE);
  // The trailer and the identity record replace the raw bytes 0-8 and 32-47.
  EXPECT_TRUE(std::equal(b.begin() + 9, b.begin() + 32, raw.begin() + 9));
  EXPECT_TRUE(std::equal(b.begin() + 48, b.end(), raw.begin() + 48));
  EXPECT_EQ(b[40], 'S');
  // The checksum has to be worked out after the overwriting, over the bytes as they end up in the
  // file.
  EXPECT_EQ(hex_value(text(b, 0, 4)), sum(b, 0, IMAGE_SIZE));
}

TEST(MakeImage, AForcedChecksumShowsAsNotMatching) {
  TempDir dir;
  ASSERT_EQ(tool({"make-image", "--agid", "1.00 ", "--checksum", "abcd", "-o", dir.file("bad.bin")}).status, 0);
  const Bytes b = read_bytes(dir.file("bad.bin"));
  // The digits are given in lower case but stored in upper case.
  EXPECT_EQ(text(b, 0, 4), "ABCD");
  ToolRun shown = tool({"show", dir.file("bad.bin")});
  // The line shows the sum of the actual bytes, not the digits that were forced into the trailer.
  EXPECT_NE(shown.out.find("checksum  " + imagetool::hex4(sum(b, 0, IMAGE_SIZE)) + ": does not match the trailer\n"),
            std::string::npos)
      << shown.out;
}

// The same firmware for every drive: only the trailer differs, and its
// digits still count themselves.
TEST(MakeRecovery, KeepsTheFirmwareAndLetsEveryDrivePass) {
  TempDir dir;
  // Each seed gives the firmware another sum, so the search for a fitting trailer starts from a
  // different place every time. The two files are overwritten on each pass.
  for (int seed = 1; seed <= 6; ++seed) {
    const std::string in = dir.file("new.bin"), out = dir.file("recovery.bin");
    ASSERT_EQ(
        tool({"make-image", "--agid", "1.20Z", "--revision", "1.30", "--seed", std::to_string(seed), "-o", in}).status,
        0);
    ToolRun r = tool({"make-recovery", in, out});
    ASSERT_EQ(r.status, 0) << r.err;
    // The tool says nothing when it succeeds.
    EXPECT_EQ(r.out + r.err, "");
    const Bytes before = read_bytes(in), after = read_bytes(out);
    ASSERT_EQ(after.size(), IMAGE_SIZE);
    // The comparison starts behind the nine bytes of the trailer, the one part that may change.
    EXPECT_TRUE(std::equal(after.begin() + TRAILER_SIZE, after.end(), before.begin() + TRAILER_SIZE))
        << "seed " << seed;
    EXPECT_EQ(text(after, 4, 4), "    ");
    // The fifth character of the id is free to be any printable one, which lets digits be found
    // that fit. If the bytes after the trailer sum to 4265, then "1234    A" works: the digits add
    // 202, the four spaces 128 and the A 65, making 4660 = 0x1234.
    EXPECT_GE(after[8], 0x20);
    EXPECT_LE(after[8], 0x7E);
    EXPECT_EQ(hex_value(text(after, 0, 4)), sum(after, 0, IMAGE_SIZE)) << "seed " << seed;
    // A recovery image of a recovery image is itself: a fifth character
    // that works is kept.
    ASSERT_EQ(tool({"make-recovery", out, dir.file("again.bin")}).status, 0);
    EXPECT_EQ(read_bytes(dir.file("again.bin")), after);
  }
}

// Images it must not turn into a recovery image: nothing is written.
TEST(MakeRecovery, RefusesADamagedImageAndAServiceFirmware) {
  // One input has a trailer that does not match its bytes, the other a matching trailer but role
  // S, so each refusal is reached for its own reason.
  TempDir dir;
  ASSERT_EQ(tool({"make-image", "--agid", "1.00 ", "--checksum", "0000", "-o", dir.file("bad.bin")}).status, 0);
  ASSERT_EQ(tool({"make-image", "--agid", "1.00 ", "--role", "S", "-o", dir.file("service.bin")}).status, 0);
  ToolRun r = tool({"make-recovery", dir.file("bad.bin"), dir.file("out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("its trailer says 0000"), std::string::npos) << r.err;
  r = tool({"make-recovery", dir.file("service.bin"), dir.file("out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a service firmware"), std::string::npos) << r.err;
  // The listing covers the whole folder, so it would also reveal an output begun and left behind.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"bad.bin", "service.bin"}));
}

TEST(Build, RecoveryBinIsTheDefaultImageForEveryDrive) {
  // These two files come from the build, not from this test; their paths are in the build's
  // configuration.
  const Bytes example = read_bytes(CDRW_EXAMPLE_IMAGE), recovery = read_bytes(CDRW_RECOVERY_IMAGE);
  ASSERT_EQ(recovery.size(), IMAGE_SIZE);
  // Both must hold the same firmware and may differ in the trailer alone.
  EXPECT_TRUE(std::equal(recovery.begin() + TRAILER_SIZE, recovery.end(), example.begin() + TRAILER_SIZE));
  EXPECT_EQ(text(recovery, 4, 4), "    ");
  EXPECT_EQ(hex_value(text(recovery, 0, 4)), sum(recovery, 0, IMAGE_SIZE));
}

TEST(MakeService, WritesRoleSAndItsChecksum) {
  TempDir dir;
  ToolRun printed = tool({"make-service", "-o", dir.file("service.bin"), "--revision", "S.01"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  const Bytes b = read_bytes(dir.file("service.bin"));
  ASSERT_EQ(b.size(), IMAGE_SIZE);
  EXPECT_EQ(b[40], 'S');
  EXPECT_EQ(text(b, 41, 4), "S.01");
  // Without --checksum-file the checksum goes to standard output, as four digits and a line end.
  EXPECT_EQ(printed.out, imagetool::hex4(sum(b, 0, IMAGE_SIZE)) + "\n");

  ToolRun written =
      tool({"make-service", "-o", dir.file("s2.bin"), "--revision", "S.01", "--checksum-file", dir.file("sum.txt")});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  // Neither run names a seed, so this also requires that the default content is the same each
  // time.
  EXPECT_EQ(slurp(dir.file("sum.txt")), printed.out);
}

TEST(Build, Chksum0IsTheChecksumOfTheServiceBinItMade) {
  // When the setting gives the value, it need not belong to the service file the build made, so
  // there is nothing to compare.
  if (std::string(CDRW_CHKSUM0_SETTING) != "") GTEST_SKIP() << "CDRW_CHKSUM0 is set";
  const Bytes service = read_bytes(CDRW_SERVICE_BIN);
  ASSERT_EQ(service.size(), IMAGE_SIZE);
  // The value compiled into the program must be the sum of that very file, or the two have been
  // built out of step.
  EXPECT_EQ(std::string(CDRW_CHKSUM0), imagetool::hex4(sum(service, 0, IMAGE_SIZE)));
}

TEST(Build, TheProgramCarriesTheExampleImageAsItsDefaultImage) {
  const Bytes example = read_bytes(CDRW_EXAMPLE_IMAGE);
  ASSERT_EQ(example.size(), IMAGE_SIZE);
  // The comparison goes through the system's locator, so it shows what the program would find in
  // itself and not just what the tool wrote.
  expect_image_inside(CDRWFLASH_PROGRAM, example);
  ToolRun shown = tool({"show", CDRWFLASH_PROGRAM});
  EXPECT_NE(shown.out.find("with a default image\n"), std::string::npos) << shown.out;
  // The image inside the program is checked against its own trailer by the tool as well.
  EXPECT_NE(shown.out.find(": matches the trailer\n"), std::string::npos) << shown.out;
}

// A real linked program: the built one, cut back to what the linker made.
std::string plain_program(const TempDir &dir) {
  // The built program must already carry an image: the trailer's offset marks the cut, and an
  // offset of 0 would leave an empty file.
  const Found f = locate(CDRWFLASH_PROGRAM);
  Bytes program = read_bytes(CDRWFLASH_PROGRAM);
  // Drops the trailer, the headers and the banks in one step, since they all lie from this offset
  // to the end.
  program.resize(f.AGID_ptr);
  while (!program.empty() && program.back() == 0) program.pop_back();  // any padding
  // Zero bytes that the program itself ended in are gone as well. The copy is read and embedded
  // into, not run, so that makes no difference to the tests.
  write_bytes(dir.file("cdrwflash"), program);
  return dir.file("cdrwflash");
}

TEST(Embed, TheLocatorFindsExactlyTheSevenBanksInAProgram) {
  TempDir dir;
  const std::string program = plain_program(dir);
  ASSERT_EQ(tool({"make-image", "--agid", "    Q", "--seed", "77", "-o", dir.file("img.bin")}).status, 0);
  const Bytes image = read_bytes(dir.file("img.bin"));
  // With -o the result goes to another file and the program stays as it was, which the loop below
  // needs for its fresh copies.
  ToolRun r = tool({"embed", program, "--image", dir.file("img.bin"), "-o", dir.file("out")});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_image_inside(dir.file("out"), image);

  // In place, and for every padding the program's length may call for.
  for (uint64_t extra : {0u, 40000u, 40761u - 9u, 40762u - 9u, 40950u}) {
    // Read again on each pass, so that one length does not build on the last.
    Bytes grown = read_bytes(program);
    // The first window boundary beyond the program. For 100000 bytes it is (2 + 1) x 40960 =
    // 122880, so that extra alone decides how far into a window the grown program ends.
    const uint64_t base = (grown.size() / 40960 + 1) * 40960;
    // The fill is not zero, so it cannot complete a label. Ending at 40752 leaves the first header
    // at 40761 without padding, at 40753 it takes 198 bytes and at 40950 a single one.
    grown.resize(base + extra, 0x90);
    write_bytes(dir.file("grown"), grown);
    // Without -o the tool writes the result over the program file.
    ToolRun g = tool({"embed", dir.file("grown"), "--image", dir.file("img.bin")});
    ASSERT_EQ(g.status, 0) << g.err;
    expect_image_inside(dir.file("grown"), image);
    ToolRun shown = tool({"show", dir.file("grown")});
    // Bank 6 comes last, so its offset is right only if the sizes of all the pieces before it are
    // counted correctly.
    EXPECT_NE(shown.out.find("bank 6    at " + std::to_string(locate(dir.file("grown")).data_address[6])),
              std::string::npos)
        << shown.out;
  }
}

TEST(Embed, ShowListsTheOffsetsTheLocatorFinds) {
  TempDir dir;
  const std::string program = plain_program(dir);
  ASSERT_EQ(tool({"embed", program, "--image", CDRW_EXAMPLE_IMAGE}).status, 0);
  const Found f = locate(program);
  // The expected text is built from the locator's offsets, not the tool's, so the two have to
  // agree.
  std::string expected = "trailer   at " + std::to_string(f.AGID_ptr) + "\n";
  for (int k = 0; k < 7; ++k)
    expected += "bank " + std::to_string(k) + "    at " + std::to_string(f.data_address[k]) + "\n";
  ToolRun shown = tool({"show", program});
  // Searched for as one block: the trailer and the seven banks must stand in this order with no
  // other line between them.
  EXPECT_NE(shown.out.find(expected), std::string::npos) << shown.out;
}

TEST(Embed, RefusesALayoutTheLocatorWouldMisread) {
  TempDir dir;
  const std::string program = plain_program(dir);
  const Bytes original = read_bytes(program);

  // A label and zero byte inside the program, ahead of the headers.
  Bytes with_label = original;
  const std::string label = imagetest::label();
  // The locator would take this label for the first header and number every bank after it one too
  // high, so the tool has to refuse the program.
  with_label.insert(with_label.end(), label.begin(), label.end());
  with_label.push_back(0);
  with_label.resize(with_label.size() + 100, 0x90);
  write_bytes(dir.file("labelled"), with_label);
  ToolRun r = tool({"embed", dir.file("labelled"), "--image", CDRW_EXAMPLE_IMAGE});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ahead of the seventh header"), std::string::npos) << r.err;
  // The run had no -o and would have replaced this file; a refusal must leave it byte for byte as
  // it was.
  EXPECT_EQ(read_bytes(dir.file("labelled")), with_label);

  // Embedding twice is the same fault.
  ASSERT_EQ(tool({"embed", program, "--image", CDRW_EXAMPLE_IMAGE, "-o", dir.file("once")}).status, 0);
  // The headers from the first embedding now lie ahead of the new ones, just like the stray label
  // above.
  r = tool({"embed", dir.file("once"), "--image", CDRW_EXAMPLE_IMAGE, "-o", dir.file("twice")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is a default image in it already?"), std::string::npos) << r.err;

  // A padding that puts the first label across its window's end.
  const uint64_t pad = (40950 + 40960 - (original.size() + TRAILER_SIZE) % 40960) % 40960;
  // --pad takes the place of the padding the tool would plan, which would avoid this very
  // position.
  r = tool({"embed", program, "--image", CDRW_EXAMPLE_IMAGE, "--pad", std::to_string(pad), "-o", dir.file("crossing")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("its label and zero byte run past the end of window"), std::string::npos) << r.err;

  // An image whose trailer does not match its bytes.
  ASSERT_EQ(tool({"make-image", "--agid", "1.00 ", "--checksum", "0000", "-o", dir.file("bad.bin")}).status, 0);
  // The same files are used twice: refused here, then accepted below when --allow-bad-checksum is
  // given.
  r = tool({"embed", program, "--image", dir.file("bad.bin"), "-o", dir.file("badsum")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("its trailer says 0000"), std::string::npos) << r.err;
  EXPECT_EQ(
      tool({"embed", program, "--image", dir.file("bad.bin"), "--allow-bad-checksum", "-o", dir.file("badsum")}).status,
      0);

  // Of the outputs asked for, just once and badsum exist; the refused runs made no twice and no
  // crossing.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"bad.bin", "badsum", "cdrwflash", "labelled", "once"}));
}

// A drive maker's files: shown as vendor firmware, checked as they are and
// never changed; one changed byte spoils the new firmware's trailer.
TEST(Vendor, FilesAreShownAndCheckedAsTheyAre) {
  TempDir dir;
  // The new firmware is made with an id and has a trailer; the service firmware is made without
  // one and is checked by its sum alone.
  const std::string fresh = support::vendor_firmware(11, "1.00 "), service = support::vendor_firmware(12);
  write_bytes(dir.file("new.bin"), Bytes(fresh.begin(), fresh.end()));
  write_bytes(dir.file("service.bin"), Bytes(service.begin(), service.end()));

  ToolRun shown = tool({"show", dir.file("new.bin")});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // Nothing at byte 32 marks this file as test firmware, so the tool reports no identity instead
  // of a role and a revision.
  EXPECT_EQ(shown.out, dir.file("new.bin") +
                           ": image file, 262144 bytes\n"
                           "kind      vendor firmware: no test mark\n"
                           "trailer   checksum \"" +
                           fresh.substr(0, 4) +
                           "\", applicability id \"1.00 \"\n"
                           "checksum  " +
                           fresh.substr(0, 4) +
                           ": matches the trailer\n"
                           "identity  none\n");

  ToolRun checked = tool({"check-vendor", dir.file("new.bin"), "--new"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  // A good file passes without a word; the exit status is the answer.
  EXPECT_EQ(checked.out + checked.err, "");
  checked = tool({"check-vendor", dir.file("service.bin"), "--service", "--checksum-file", dir.file("sum")});
  EXPECT_EQ(checked.status, 0) << checked.err;
  // For service firmware the sum is not compared with a trailer but written out for others to use.
  EXPECT_EQ(slurp(dir.file("sum")), imagetool::hex4(support::byte_sum(service)) + "\n");
  // Read back after both checks to show that the tool did not touch its input.
  EXPECT_EQ(slurp(dir.file("new.bin")), fresh);
  EXPECT_EQ(slurp(dir.file("service.bin")), service);

  std::string damaged = fresh;
  // Adding 1 changes the sum by 1, or by -255 if the byte wraps from 0xFF to 0; neither is a
  // multiple of 65536, so the change cannot go unnoticed.
  damaged[100000] = static_cast<char>(damaged[100000] + 1);
  write_bytes(dir.file("damaged.bin"), Bytes(damaged.begin(), damaged.end()));
  checked = tool({"check-vendor", dir.file("damaged.bin"), "--new"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.err.find("damaged.bin: its trailer says " + fresh.substr(0, 4) + " but its bytes sum to"),
            std::string::npos)
      << checked.err;
}

// One command line that the tool must refuse. The name also becomes part of the test's name, and
// the message is a piece of text that must occur in the error output.
struct BadInput {
  const char *name;
  std::vector<std::string> args;  // "@" stands for the folder
  const char *message;
};
void PrintTo(const BadInput &c, std::ostream *os) { *os << c.name; }

const BadInput kBadInputs[] = {
    {"show_missing_file", {"show", "@/none.bin"}, "none.bin: No such file or directory"},
    {"show_short_file", {"show", "@/short.bin"}, "1000 bytes, neither an image file"},
    // A program of its own size and more, with no image in it: the tool itself.
    {"show_program_without_image",
     {"show", CDRW_IMAGE_TOOL},
     "cdrw-image: not a firmware image (a program file without a default image)"},
    {"embed_missing_program", {"embed", "@/none", "--image", "@/img.bin", "-o", "@/out"}, "none: No such file"},
    {"embed_missing_image", {"embed", "@/short.bin", "--image", "@/none.bin", "-o", "@/out"}, "none.bin: No such"},
    {"embed_image_of_wrong_size",
     {"embed", "@/img.bin", "--image", "@/short.bin", "-o", "@/out"},
     "short.bin: 1000 bytes; an image file has 262144"},
    {"raw_of_wrong_size",
     {"make-image", "--agid", "1.00 ", "--rewrite", "@/short.bin", "-o", "@/out"},
     "short.bin: 1000 bytes; a raw firmware file has 262144"},
    {"raw_missing", {"make-service", "--rewrite", "@/none.bin", "-o", "@/out"}, "none.bin: No such file"},
    {"bad_hex_digits",
     {"make-image", "--agid", "1.00 ", "--checksum", "12G4", "-o", "@/out"},
     "checksum \"12G4\" must be four hexadecimal digits"},
    {"id_too_short", {"make-image", "--agid", "1.00", "-o", "@/out"}, "\"1.00\" must be exactly 5 characters"},
    {"id_too_long", {"make-image", "--agid", "1.00 X", "-o", "@/out"}, "must be exactly 5 characters"},
    {"revision_too_long", {"make-service", "--revision", "1.000", "-o", "@/out"}, "must be exactly 4 characters"},
    {"bad_role", {"make-image", "--agid", "1.00 ", "--role", "X", "-o", "@/out"}, "role \"X\" must be N"},
    {"unwritable_output", {"make-image", "--agid", "1.00 ", "-o", "@/img.bin/out"}, "cannot write"},
    {"unwritable_checksum_file", {"make-service", "-o", "@/out", "--checksum-file", "@/nodir/sum"}, "cannot write"},
    {"recovery_of_missing_image", {"make-recovery", "@/none.bin", "@/out"}, "none.bin: No such file"},
    {"recovery_of_wrong_size", {"make-recovery", "@/short.bin", "@/out"}, "short.bin: 1000 bytes; an image file has"},
    {"recovery_unwritable_output", {"make-recovery", "@/img.bin", "@/img.bin/out"}, "cannot write"},
    {"recovery_without_output", {"make-recovery", "@/img.bin"}, ""},
    {"vendor_of_wrong_size",
     {"check-vendor", "@/short.bin", "--new"},
     "short.bin: 1000 bytes; the vendor's new firmware has 262144"},
    {"vendor_with_the_test_mark",
     {"check-vendor", "@/img.bin", "--service"},
     "img.bin: test firmware made by cdrw-image (the identity record at byte 32), not the vendor's service firmware"},
    {"vendor_of_no_kind", {"check-vendor", "@/img.bin"}, ""},
    {"no_subcommand", {}, ""},
    {"unknown_option", {"make-image", "--agid", "1.00 ", "--colour", "red", "-o", "@/out"}, ""},
};

class ToolBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(ToolBadInput, IsRefusedWithStatus1AndNoOutputFile) {
  const BadInput &c = GetParam();
  TempDir dir;
  // 1000 bytes is the wrong size for an image, and the messages in the table quote that number.
  write_bytes(dir.file("short.bin"), Bytes(1000, 0x41));
  // A good image made by the tool itself; if this fails, the refusals below would prove nothing.
  ASSERT_EQ(tool({"make-image", "--agid", "1.00 ", "-o", dir.file("img.bin")}).status, 0);
  std::vector<std::string> args;
  for (std::string a : c.args) {
    // The @ counts only as the first character of an argument. What follows keeps its slash, so
    // "@/out" becomes the folder's path and "/out".
    if (a[0] == '@') a = dir.path().string() + a.substr(1);
    args.push_back(a);
  }
  ToolRun r = tool(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // Complaints belong on the error stream, so that a script reading the output does not take them
  // for a result.
  EXPECT_EQ(r.out, "");
  // Nothing made, no temporary left behind.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"img.bin", "short.bin"}));
}

// GoogleTest allows just letters, digits and underscores in these names and wants each to be
// unique, so a new case must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, ToolBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto &p) { return std::string(p.param.name); });

}  // namespace
