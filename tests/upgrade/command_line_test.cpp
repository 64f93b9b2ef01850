// The entry's command line and drive question, run in-process on the
// simulated PC: the cases that are tables of inputs rather than scenarios.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "build_config.h"
#include "platform/dos.h"
#include "platform/entry.h"
#include "support/support.h"
#include "support/vendor_firmware.h"

namespace {

const std::string kBanner = "CDRW Firmware Upgrade program (V5.0)\n";

// As the transcript shows it: trailing blanks are not kept.
std::string usage(const std::string &name) {
  return "Usage:   " + name +
         " [port_id] [filename]\n"
         "port_id  => 0, primary master.\n"
         "            1, primary slave.\n"
         "            2, secondary master.\n"
         "            3, secondary slave.\n"
         "filename => firmware binary file.\n";
}

// A named image: the trailer's nine bytes at its start, zeros after them.
std::string make_image(const std::string &name, const std::string &trailer) {
  auto path = std::filesystem::path(testing::TempDir()) / name;
  std::ofstream out(path, std::ios::binary);
  std::string bytes(262144, '\0');
  bytes.replace(0, trailer.size(), trailer);
  out << bytes;
  return path.string();
}

// A folder of its own for a run that goes past the file checks, made the
// current one: service.bin in it sums to the build's checksum.
class RunFolder {
 public:
  RunFolder() : previous_(std::filesystem::current_path()) {
    path_ = std::filesystem::path(testing::TempDir()) / ("cdrw-run-" + std::to_string(getpid()) + "-" +
                                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
    std::string service(support::kFirmwareBytes, '\0');
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i) sum = sum * 16 + std::stoul(std::string(1, CDRW_CHKSUM0[i]), nullptr, 16);
    for (char &c : service) {
      const uint32_t part = sum < 255 ? sum : 255;
      c = static_cast<char>(part);
      sum -= part;
    }
    std::ofstream("service.bin", std::ios::binary) << service;
  }
  ~RunFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  RunFolder(const RunFolder &) = delete;
  RunFolder &operator=(const RunFolder &) = delete;

 private:
  std::filesystem::path previous_, path_;
};

const char *const kTwoDrives = R"(
[[drive]]
position = 0

[[drive]]
position = 1
)";

TEST(CommandLine, HelpEndsNormallyWithTheUsageName) {
  struct Case {
    std::string argv0, word, name;
  } cases[] = {
      {"/opt/cdrw/cdrwflash", "/?", "/opt/cdrw/cdrwflash"},
      {"/opt/cdrw/cdrwflash", "/h", "/opt/cdrw/cdrwflash"},
      {"C:\\TOOLS\\CDRWFLASH.EXE", "/?", "CDRWFLASH.EXE"},
      {"C:\\TOOLS\\", "/h", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.argv0 + " " + c.word);
    support::TestPc pc;
    EXPECT_EQ(pc.run(cdrwflash_main, {c.argv0, c.word}), 0);
    EXPECT_EQ(pc.output(), kBanner + usage(c.name));
    EXPECT_EQ(pc.errors(), "");
  }
}

TEST(CommandLine, PortIdOutsideTheFourPositionsGetsTheUsage) {
  // 256 and 65536 would pass as 0 if they were judged after narrowing.
  for (const char *port : {"4", "-1", "256", "65536", "-256", "99999999999", "2147483648"}) {
    SCOPED_TRACE(port);
    support::TestPc pc;
    EXPECT_EQ(pc.run(cdrwflash_main, {"/opt/cdrwflash", port, "image.bin"}), 1);
    EXPECT_EQ(pc.output(), kBanner + usage("/opt/cdrwflash"));
    EXPECT_EQ(pc.errors(), "");
  }
}

// Runs that go past the command line change the system's state, so each
// case is a test of its own (ctest gives each its own process).
struct PortCase {
  const char *port;
  bool drive;  // the position holds the CD-R/RW drive
};

class PortIdConversion : public testing::TestWithParam<PortCase> {};

TEST_P(PortIdConversion, SelectsThePositionAtoiGives) {
  // The default PC: a hard disk at position 0, the CD-R/RW drive at 1.
  RunFolder folder;
  const std::string image = "blank-agid.bin";
  std::ofstream(image, std::ios::binary) << support::vendor_firmware(5, "    x");
  support::TestPc pc;
  const int status = pc.run(cdrwflash_main, {"/opt/cdrwflash", GetParam().port, image});
  const std::string out = pc.output();
  if (GetParam().drive) {
    EXPECT_EQ(out.rfind(kBanner + "Port known!!\nTransfering service firmware...\n", 0), 0u) << out;
  } else {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, kBanner + "Port known!!\nNo CDRW detected on this port.\n");
  }
  EXPECT_EQ(pc.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, PortIdConversion,
                         testing::Values(PortCase{"x", false}, PortCase{"", false}, PortCase{"0", false},
                                         PortCase{"-0", false}, PortCase{" 1", true}, PortCase{"+1", true},
                                         PortCase{"1abc", true}));

TEST(CommandLine, APathTooLongForInitfileIsRefusedWhole) {
  const std::string name = "/tmp/" + std::string(DOS_PATH_MAX, 'a') + ".bin";
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"/opt/cdrwflash", name}, {"/opt/cdrwflash", "1", name}, {name}}) {
    support::TestPc pc;
    EXPECT_EQ(pc.run(cdrwflash_main, args), 1);
    // The name wraps over many rows; joined again it must be whole.
    std::string joined = pc.output();
    std::erase(joined, '\n');
    EXPECT_EQ(joined, "CDRW Firmware Upgrade program (V5.0)Open file: " + name + " error");
    EXPECT_EQ(pc.errors(), "");
  }
}

class EndOfAnswers : public testing::TestWithParam<const char *> {};

TEST_P(EndOfAnswers, EndsTheRunNormallyAsQDoes) {
  const std::string image = make_image("blank-agid.bin", "0000    x");
  support::TestPc pc(kTwoDrives, GetParam());
  EXPECT_EQ(pc.run(cdrwflash_main, {"/opt/cdrwflash", image}), 0);
  std::string out = pc.output();
  if (!out.empty() && out.back() == '\n') out.pop_back();  // the transcript's last row
  const std::string question = "Which drive do you want to upgrade (q: quit) ?";
  ASSERT_GE(out.size(), question.size());
  EXPECT_EQ(out.substr(out.size() - question.size()), question) << out;
  EXPECT_EQ(out.find("downloading"), std::string::npos) << out;
  EXPECT_EQ(pc.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(DriveQuestion, EndOfAnswers, testing::Values("", "  \n\n", "7\n", "quit", "Q\n"));

class LargeDriveNumber : public testing::TestWithParam<const char *> {};

// 65536 and 65537 kept in 16 bits would be drives 0 and 1.
TEST_P(LargeDriveNumber, IsNotTakenForADrive) {
  const std::string image = make_image("blank-agid.bin", "0000    x");
  support::TestPc pc(kTwoDrives, GetParam());
  EXPECT_EQ(pc.run(cdrwflash_main, {"/opt/cdrwflash", image}), 0);
  const std::string out = pc.output();
  EXPECT_NE(out.find("?Error drive number select\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("downloading"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(DriveQuestion, LargeDriveNumber,
                         testing::Values("65536\n", "65537\n", "-65535\n", "99999999999\n"));

}  // namespace
