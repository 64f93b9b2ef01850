// The image tool's file rules: the self-covering checksum, the padding of an
// appended image, and the check of the three layout conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "image/image_test_files.h"
#include "image_format.h"

namespace {

using namespace imagetool;

// The four digits are bytes of the image, so writing them changes the sum they state; sealing has
// to find digits that agree with the sum including themselves. Many contents are tried because
// each one poses that puzzle with another starting sum.
TEST(Seal, TheTrailerChecksumCoversItselfForAnyContent) {
  std::vector<Bytes> images;
  for (uint64_t seed = 0; seed < 64; ++seed) images.push_back(filler(seed, kImageSize));
  images.push_back(Bytes(kImageSize, 0x00));
  images.push_back(Bytes(kImageSize, 0xFF));
  images.push_back(Bytes(kImageSize, 0x30));
  for (Bytes &image : images) {
    write_identity(image, 'N', "1.10");
    ASSERT_TRUE(seal_image(image, "1.00 "));
    const std::string digits(image.begin(), image.begin() + 4);
    ASSERT_TRUE(is_hex4(digits)) << digits;
    EXPECT_EQ(system_hex_value(digits.c_str()), byte_sum(image.data(), image.size())) << digits;
    EXPECT_EQ(std::string(image.begin() + 4, image.begin() + 9), "1.00 ");
    auto id = read_identity(image.data(), image.size());
    ASSERT_TRUE(id);
    EXPECT_EQ(id->role, 'N');
    EXPECT_EQ(id->revision, "1.10");
  }
}

// The third argument replaces the computed checksum, so an image whose trailer need not match its
// bytes can be made on purpose.
TEST(Seal, AForcedChecksumIsWrittenAsItStands) {
  Bytes image = filler(5, kImageSize);
  write_identity(image, 'N', "1.10");
  ASSERT_TRUE(seal_image(image, "    A", 0x1234));
  EXPECT_EQ(std::string(image.begin(), image.begin() + 9), "1234    A");
}

TEST(Hex, SystemValueOfTheDigitsFollowsItsOwnRule) {
  EXPECT_EQ(system_hex_value("00FF"), 0x00FF);
  EXPECT_EQ(system_hex_value("abCD"), 0xABCD);
  // Any other character gives what the same rule yields: 'G' is 0x47 - 0x37.
  EXPECT_EQ(system_hex_value("000G"), 0x0010);
  // system_hex_value turns down nothing, so is_hex4 is the one that tells real digits from other
  // text; it also insists on a length of four.
  EXPECT_FALSE(is_hex4("000G"));
  EXPECT_FALSE(is_hex4("12345"));
}

// Images built from a seed can be made again byte for byte, which the image tool's tests count on.
TEST(Filler, SameSeedSameBytes) {
  EXPECT_EQ(filler(7, 1000), filler(7, 1000));
  EXPECT_NE(filler(7, 1000), filler(8, 1000));
}

// Where the packed headers would cross a window, the first one is moved to
// the next window's start; otherwise nothing is added.
struct PadCase {
  // The program's length in bytes, and the bytes expected between its end and the trailer.
  uint64_t program_size;
  uint64_t padding;
};
void PrintTo(const PadCase &c, std::ostream *os) { *os << "program of " << c.program_size << " bytes"; }

class Padding : public ::testing::TestWithParam<PadCase> {};

TEST_P(Padding, KeepsEveryHeaderInAWindowOfItsOwn) {
  const PadCase c = GetParam();
  // The order in the file is program, padding, trailer (9 bytes), then each header (30 bytes)
  // followed by its bank. A program of 40753 bytes would put the first header at 40762, one past
  // the limit, so 198 bytes of padding move it to 40960.
  const Layout layout = plan_layout(c.program_size);
  EXPECT_EQ(layout.padding, c.padding);
  EXPECT_EQ(layout.trailer, c.program_size + c.padding);
  EXPECT_EQ(layout.headers[0], layout.trailer + kTrailerSize);
  for (int k = 0; k < kBanks; ++k) {
    if (k > 0) {
      // A header and a full bank take 30 + 40960 bytes, so each header sits one window on and 30
      // bytes deeper in it. From 40761 the seventh reaches 40941, where its 19 bytes end exactly
      // at 40960.
      EXPECT_EQ(layout.headers[k], layout.headers[k - 1] + 40990);
      EXPECT_EQ(layout.headers[k] / kWindow, layout.headers[k - 1] / kWindow + 1);
    }
    EXPECT_LE(layout.headers[k] % kWindow + kLabelAndZero, kWindow) << "header " << k;
  }
  // The last bank is shorter than the others, so the file's end is not one more step of 40990.
  EXPECT_EQ(layout.end, layout.headers[6] + kHeaderSize + kLastBankSize);
}

// The first header may start at most 40761 into its window (19 + 6 x 30 short of its end).
INSTANTIATE_TEST_SUITE_P(ProgramSizes, Padding,
                         ::testing::Values(PadCase{0, 0}, PadCase{1000, 0}, PadCase{40761 - 9, 0},
                                           PadCase{40762 - 9, 40960 - 40762}, PadCase{40951, 0}, PadCase{40950, 1},
                                           PadCase{3 * 40960 + 40760 - 9, 0}, PadCase{3 * 40960 + 40900, 51}));

// Builds a file with headers where a case puts them, then checks it.
std::vector<std::string> check(const std::array<uint64_t, kBanks> &headers, std::vector<uint64_t> extra = {}) {
  // The file runs 100 bytes past the last header's start, which leaves room for its 30 bytes. The
  // noise around the headers has no zero byte, so a label followed by zero occurs just where a
  // case puts one.
  uint64_t last = *std::max_element(headers.begin(), headers.end());
  for (uint64_t e : extra) last = std::max(last, e);
  Bytes file = imagetest::noise(last + 100);
  for (uint64_t h : headers) imagetest::put_header(file, h);
  for (uint64_t e : extra) imagetest::put_header(file, e);
  return check_layout(file.data(), file.size(), headers);
}

// One line per problem; an empty string means the layout passed.
std::string joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const auto &l : lines) all += l + "\n";
  return all;
}

TEST(LayoutCheck, APlannedLayoutPasses) {
  const Layout layout = plan_layout(123456);
  EXPECT_EQ(joined(check(layout.headers)), "");
}

TEST(LayoutCheck, TwoHeadersInOneWindowAreRefused) {
  // Offsets 100 and 20000 both lie in window 0. The messages count headers from 1 but windows from
  // 0.
  std::array<uint64_t, kBanks> h{100, 20000, 81920, 122880, 163840, 204800, 245760};
  const std::string problems = joined(check(h));
  EXPECT_NE(problems.find("header 2 at 20000 is not in a window after header 1's"), std::string::npos) << problems;
}

TEST(LayoutCheck, HeadersOutOfBankOrderAreRefused) {
  // The fourth header, at 245900, lies in window 6, and the fifth, at 163840, in window 4, so the
  // order goes backwards there.
  std::array<uint64_t, kBanks> h{100, 41000, 81920 + 100, 41100 + 40960 * 5, 163840, 204800, 245760};
  EXPECT_NE(joined(check(h)).find("header 5 at 163840 is not in a window after header 4's"), std::string::npos);
}

TEST(LayoutCheck, ALabelCrossingItsWindowsEndIsRefused) {
  // Position 40942 is one too far: 40942 + 19 = 40961, so the zero byte falls into the next
  // window.
  std::array<uint64_t, kBanks> h{100, 40960 + 40942, 122880, 163840, 204800, 245760, 286720};
  EXPECT_NE(joined(check(h)).find("header 2 at 81902: its label and zero byte run past the end of window 1"),
            std::string::npos);
}

TEST(LayoutCheck, AnotherLabelAheadOfTheSeventhHeaderIsRefused) {
  const Layout layout = plan_layout(200000);
  // One stray label lies before the first header, the other inside the sixth bank; both come ahead
  // of the seventh header.
  const std::string problems = joined(check(layout.headers, {50, layout.headers[5] + 500}));
  EXPECT_NE(problems.find("a label and zero byte at 50, ahead of the seventh header"), std::string::npos);
  EXPECT_NE(problems.find("a label and zero byte at " + std::to_string(layout.headers[5] + 500)), std::string::npos);
  // Behind the seventh header a label does no harm.
  EXPECT_EQ(joined(check(layout.headers, {layout.headers[6] + 40})), "");
}

TEST(LayoutCheck, AMissingHeaderIsRefused) {
  const Layout layout = plan_layout(5000);
  Bytes file = imagetest::noise(layout.end);
  // Index 3 is left as noise, which the message calls header 4.
  for (int k = 0; k < kBanks; ++k)
    if (k != 3) imagetest::put_header(file, layout.headers[k]);
  EXPECT_NE(joined(check_layout(file.data(), file.size(), layout.headers)).find("header 4 at"), std::string::npos);
}

}  // namespace
