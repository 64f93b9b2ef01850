// FindEntryPoint on made program files, read through the simulated PC.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_test_files.h"
#include "platform/dos.h"
#include "platform/sim/hardware.h"
#include "support/support.h"
#include "transport/interrupt_capture.h"
#include "transport/registers.h"

namespace {

using imagetest::Bytes;
using imagetest::put_header;
using imagetest::TempDir;

constexpr uint32_t W = BANK_SIZE;  // the locator's window

struct Found {
  std::array<uint32_t, 7> data_address;
  uint32_t AGID_ptr;
};

// Opens the file on the simulated PC and runs the locator as main does.
Found locate(const std::string &path) {
  EXPECT_EQ(dos_open(path.c_str(), &rfd), 1);
  filesize = dos_filelength(rfd);
  FindEntryPoint();
  dos_close(rfd);
  Found found{};
  for (int k = 0; k < 7; ++k) found.data_address[k] = data_address[k];
  found.AGID_ptr = AGID_ptr;
  return found;
}

struct Case {
  const char *name;
  uint64_t size;
  std::vector<uint64_t> headers;       // file offsets of the headers written
  std::vector<uint64_t> header_found;  // offsets of the headers the locator takes, in order
  uint32_t agid_ptr;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// at(w, p): position p of window w.
constexpr uint64_t at(uint64_t w, uint64_t p) { return w * W + p; }

const Case kCases[] = {
    {"one_a_window_in_seven_windows",
     at(8, 100),
     {at(1, 9), at(2, 0), at(3, 40941), at(4, 1234), at(5, 30), at(6, 40000), at(7, 5)},
     {at(1, 9), at(2, 0), at(3, 40941), at(4, 1234), at(5, 30), at(6, 40000), at(7, 5)},
     at(1, 0)},
    {"packed_modules_from_window_zero",
     at(7, 0),
     {at(0, 100), at(0, 100) + 40990, at(0, 100) + 2 * 40990, at(0, 100) + 3 * 40990, at(0, 100) + 4 * 40990,
      at(0, 100) + 5 * 40990, at(0, 100) + 6 * 40990},
     {at(0, 100), at(0, 100) + 40990, at(0, 100) + 2 * 40990, at(0, 100) + 3 * 40990, at(0, 100) + 4 * 40990,
      at(0, 100) + 5 * 40990, at(0, 100) + 6 * 40990},
     91},
    {"windows_without_a_header_between",
     at(14, 100),
     {at(0, 500), at(2, 17), at(3, 2), at(5, 40000), at(8, 9), at(9, 9), at(13, 40941)},
     {at(0, 500), at(2, 17), at(3, 2), at(5, 40000), at(8, 9), at(9, 9), at(13, 40941)},
     at(0, 491)},
    // Only the first of a window counts; the module after it is numbered one lower.
    {"two_headers_in_a_window",
     at(9, 0),
     {at(1, 100), at(1, 20000), at(2, 100), at(3, 100), at(4, 100), at(5, 100), at(6, 100), at(7, 100)},
     {at(1, 100), at(2, 100), at(3, 100), at(4, 100), at(5, 100), at(6, 100), at(7, 100)},
     at(1, 91)},
    // Its zero byte is the next window's first: the label runs past the bytes read.
    {"header_across_a_window_boundary",
     at(9, 0),
     {at(1, 100), at(2, 100), at(3, 40942), at(4, 100), at(5, 100), at(6, 100), at(7, 100)},
     {at(1, 100), at(2, 100), at(4, 100), at(5, 100), at(6, 100), at(7, 100)},
     at(1, 91)},
    {"header_straddling_mid_label",
     at(9, 0),
     {at(1, 100), at(2, 40950), at(3, 100), at(4, 100), at(5, 100), at(6, 100), at(7, 100)},
     {at(1, 100), at(3, 100), at(4, 100), at(5, 100), at(6, 100), at(7, 100)},
     at(1, 91)},
    // A stray label and zero byte ahead of the first header is taken for bank 0.
    {"false_label_ahead_of_the_first_header",
     at(9, 0),
     {at(0, 3000), at(1, 100), at(2, 100), at(3, 100), at(4, 100), at(5, 100), at(6, 100), at(7, 100)},
     {at(0, 3000), at(1, 100), at(2, 100), at(3, 100), at(4, 100), at(5, 100), at(6, 100)},
     at(0, 2991)},
    {"file_ends_before_the_seventh_header",
     at(4, 500),
     {at(0, 200), at(1, 200), at(2, 200), at(4, 200)},
     {at(0, 200), at(1, 200), at(2, 200), at(4, 200)},
     at(0, 191)},
    {"file_of_whole_windows_ends_before_the_seventh",
     at(5, 0),
     {at(1, 9), at(3, 40941), at(4, 40930)},
     {at(1, 9), at(3, 40941), at(4, 40930)},
     at(1, 0)},
    {"no_header_at_all", at(3, 1000), {}, {}, 0},
};

class Locator : public ::testing::TestWithParam<Case> {};

TEST_P(Locator, FindsTheHeadersItShould) {
  const Case &c = GetParam();
  TempDir dir;
  Bytes file = imagetest::noise(c.size);
  for (uint64_t h : c.headers) put_header(file, h);
  imagetest::write_bytes(dir.file("program"), file);

  support::TestPc pc;
  Found found = locate(dir.file("program"));

  for (size_t k = 0; k < 7; ++k) {
    uint32_t expected = k < c.header_found.size() ? static_cast<uint32_t>(c.header_found[k] + HEADER_SIZE) : 0;
    EXPECT_EQ(found.data_address[k], expected) << "bank " << k;
  }
  EXPECT_EQ(found.AGID_ptr, c.agid_ptr);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Locator, ::testing::ValuesIn(kCases),
                         [](const auto &p) { return std::string(p.param.name); });

// The label inside a longer text, or cut off by the end of the file, is no
// header, and does not stop the window's scan.
TEST(LocatorText, LabelFollowedByANonZeroByteOrCutOffIsNoHeader) {
  TempDir dir;
  const std::string text = imagetest::label();
  Bytes file = imagetest::noise(at(2, 0) + 100);
  auto put = [&](uint64_t where, const std::string &s) {
    for (size_t i = 0; i < s.size(); ++i) file[where + i] = static_cast<uint8_t>(s[i]);
  };
  put(at(0, 50), text + "S");                 // a longer text
  put(at(0, 400), text + '\0' + "X");         // a real one later in the same window
  put(at(1, 10), text.substr(0, 17) + '\0');  // one character short
  // The file's last bytes: the label with no zero byte after it.
  put(file.size() - text.size(), text);
  imagetest::write_bytes(dir.file("program"), file);

  support::TestPc pc;
  Found found = locate(dir.file("program"));
  EXPECT_EQ(found.data_address[0], at(0, 400) + HEADER_SIZE);
  for (int k = 1; k < 7; ++k) EXPECT_EQ(found.data_address[k], 0u) << "bank " << k;
  EXPECT_EQ(found.AGID_ptr, at(0, 391));
}

TEST(LocatorText, SystemLabelIsTheEighteenCharactersWithoutAZeroByte) {
  EXPECT_EQ(std::string(upgrade_label, LABEL_LENGTH), std::string("ZUL CD-ROM UPGRADE"));
  EXPECT_NE(upgrade_label[LABEL_LENGTH], '\0');
}

// The read failure path: message, the interrupt state given back, status 255.
std::string g_path;
bool g_close_first;

int failing_entry(int, char **) {
  save_org_mask();
  set_all_port_value(0x1F0);
  trap_irq();
  set_all_port_value(0x170);
  trap_irq();
  enable_ide_irq();
  if (dos_open(g_path.c_str(), &rfd) != 1) return 99;
  filesize = dos_filelength(rfd);
  if (g_close_first) {
    dos_close(rfd);  // every read now fails outright
  } else {
    filesize += 5 * BANK_SIZE;  // reads past the end return nothing
  }
  FindEntryPoint();
  return 98;
}

int unrestored_entry(int, char **) {
  save_org_mask();
  set_all_port_value(0x1F0);
  trap_irq();
  dos_exit(255);
}

class LocatorReadError : public ::testing::TestWithParam<bool> {};

TEST_P(LocatorReadError, EndsWithStatus255AndTheMachineAsFound) {
  TempDir dir;
  imagetest::write_bytes(dir.file("program"), imagetest::noise(at(2, 10)));
  g_path = dir.file("program");
  g_close_first = GetParam();

  support::TestPc pc;
  const isr_t vector76 = pc.hw().get_vector(0x76);
  const isr_t vector77 = pc.hw().get_vector(0x77);
  EXPECT_EQ(pc.run(failing_entry, {g_path}), 255);
  EXPECT_EQ(pc.output(), "Read file error\n");
  EXPECT_EQ(pc.errors(), "");
  EXPECT_EQ(pc.hw().get_vector(0x76), vector76);
  EXPECT_EQ(pc.hw().get_vector(0x77), vector77);
}

INSTANTIATE_TEST_SUITE_P(Reads, LocatorReadError, ::testing::Values(true, false),
                         [](const auto &p) { return p.param ? "read_fails" : "read_returns_nothing"; });

// The check above would see a vector left taken over.
TEST(LocatorReadError, TheMachineCheckSeesAVectorLeftTakenOver) {
  support::TestPc pc;
  EXPECT_EQ(pc.run(unrestored_entry, {"program"}), 255);
  EXPECT_NE(pc.errors(), "");
}

}  // namespace
