// The release build (build/release) of the tests' own vendor firmware set:
// every firmware file and every program's default image is the vendor's
// bytes, and the kernel takes them on a PC that is no rehearsal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qemu/qemu_support.h"
#include "support/vendor_firmware.h"

namespace {

namespace fs = std::filesystem;
using namespace qemutest;

const fs::path kRelease = CDRW_RELEASE;
const fs::path kVendor = CDRW_VENDOR;

// The default image appended to a program, as the build's embed step lays
// it out at the end of the file: the trailer (a copy of the image's first
// nine bytes), then each bank behind its 30-byte header, packed. Empty when
// the trailer is not the first bank's start.
std::string default_image_of(const std::string &program) {
  constexpr size_t kBanked = 6 * (30 + 40960) + 30 + 16384;
  if (program.size() < kBanked + 9) return {};
  size_t at = program.size() - kBanked;
  const std::string trailer = program.substr(at - 9, 9);
  std::string image;
  for (int k = 0; k < 7; ++k) {
    size_t length = k == 6 ? 16384 : 40960;
    image += program.substr(at + 30, length);
    at += 30 + length;
  }
  return image.compare(0, 9, trailer) == 0 ? image : std::string();
}

TEST(Release, CarriesTheVendorsFilesByteForByte) {
  const std::string service = read_file(kVendor / "service.bin"), fresh = read_file(kVendor / "new.bin");
  ASSERT_EQ(service.size(), support::kFirmwareBytes);
  ASSERT_EQ(fresh.size(), support::kFirmwareBytes);
  EXPECT_TRUE(read_file(kRelease / "service.bin") == service) << "service.bin";
  EXPECT_TRUE(read_file(kRelease / "firmware.bin") == fresh) << "firmware.bin";

  // CHKSUM0 is the vendor's service firmware's sum.
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", support::byte_sum(service));
  EXPECT_NE(
      read_file(kRelease / "generated" / "chksum0.h").find("#define CDRW_CHKSUM0 \"" + std::string(digits) + "\""),
      std::string::npos);

  // recovery.bin: only the trailer's id (and the digits that count it) differ.
  const std::string recovery = read_file(kRelease / "recovery.bin");
  ASSERT_EQ(recovery.size(), support::kFirmwareBytes);
  EXPECT_TRUE(recovery.compare(9, std::string::npos, fresh, 9, std::string::npos) == 0) << "recovery.bin";
  EXPECT_EQ(recovery.substr(4, 4), "    ");

  std::vector<std::string> programs = {"cdrwflash", "cdrwflash-sg"};
  if (CDRW_HAVE_KERNEL) programs.push_back("cdrwflash.elf");
  if (CDRW_HAVE_DOS) programs.push_back("CDRWFLSH.EXE");
  if (CDRW_HAVE_WINDOWS) programs.insert(programs.end(), {"cdrwflash.exe", "cdrwflash32.exe"});
  for (const std::string &program : programs)
    EXPECT_TRUE(default_image_of(read_file(kRelease / program)) == fresh) << program << "'s default image";
}

// The release build rehearsed on its simulated PC: the drive takes the
// vendor's files, which carry no identity record, in the roles and
// revisions its machine file gives their sums.
TEST(Release, TheSimulatedPcRehearsesTheVendorsFiles) {
  fs::path work = fresh_work(CDRW_RELEASE_WORK, "simulated");
  fs::copy_file(kRelease / "service.bin", work / "service.bin");
  char sums[2][8];
  std::snprintf(sums[0], sizeof sums[0], "0x%04X", support::byte_sum(read_file(kVendor / "service.bin")));
  std::snprintf(sums[1], sizeof sums[1], "0x%04X", support::byte_sum(read_file(kVendor / "new.bin")));
  write_file(work / "pc.toml", std::string("[[drive]]\nposition = 1\nstate = \"drive.state\"\n") +
                                   "vendor_firmware = [ { checksum = " + sums[0] +
                                   ", role = \"service\", revision = \"0.05\" },\n"
                                   "                    { checksum = " +
                                   sums[1] + ", role = \"normal\", revision = \"1.30\" } ]\n");
  int status = run({"timeout", "-k", "5", kSimSeconds, (kRelease / "cdrwflash").string()}, work,
                   {{"CDRWFLASH_MACHINE", "pc.toml"}, {"CDRWFLASH_SPEED", "max"}}, work / "sim.txt", {},
                   work / "sim-errors.txt");
  EXPECT_EQ(status, 0);
  std::string transcript = read_file(work / "sim.txt");
  EXPECT_NE(transcript.find("firmware version:1.00\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("New firmware upgrade successfully."), std::string::npos) << transcript;
  EXPECT_EQ(read_file(work / "sim-errors.txt"), "");
  EXPECT_NE(read_file(work / "drive.state").find("role = \"normal\"\nrevision = \"1.30\""), std::string::npos)
      << read_file(work / "drive.state");
}

bool skip_reason(std::string &why) { return kernel_boot_skipped(CDRW_HAVE_KERNEL, why); }

// Without the rehearsal switch: the default image into detection, the
// recovery image and service.bin into the service stage (QEMU's drive, named
// as one of another kind, is taken on y, then refuses the vendor upgrade
// page), as the QEMU tests' rehearsals go.
struct Boot {
  const char *name;
  std::vector<Device> devices;
  std::vector<std::string> args;
  std::vector<std::string> modules;
  const char *expected;  // tests/qemu/expected
  // Typed once QEMU's drive is named as one of another kind.
  const char *answer = "";
};

void PrintTo(const Boot &b, std::ostream *os) { *os << b.name; }

const Boot kBoots[] = {
    {"default_image", {{0, "hd"}, {2, "cd"}}, {}, {"@kernel", "service.bin"}, "detection.txt"},
    {"service_stage", {{1, "cd"}}, {"1", "recovery.bin"}, {"service.bin", "recovery.bin"}, "port_known.txt", "y\n"},
};

class ReleaseKernel : public testing::TestWithParam<Boot> {};

TEST_P(ReleaseKernel, TakesTheVendorsFirmwareWithoutTheSwitch) {
  std::string why;
  if (skip_reason(why)) GTEST_SKIP() << why;
  const Boot &b = GetParam();
  const fs::path kernel = kRelease / "cdrwflash.elf";
  ASSERT_TRUE(fs::exists(kernel));
  fs::path work = fresh_work(CDRW_RELEASE_WORK, b.name);
  fs::copy_file(kRelease / "service.bin", work / "service.bin");
  fs::copy_file(kRelease / "recovery.bin", work / "recovery.bin");
  int code = 0;
  if (*b.answer == '\0') {
    code = Qemu::boot(kernel, work, b.devices, b.args, b.modules);
  } else {
    QemuSession session(work, Qemu::command(kernel, work, b.devices, b.args, b.modules));
    ASSERT_TRUE(session.wait_for("Not a known CDRW drive: ")) << "no question in " << (work / "serial.txt");
    ASSERT_TRUE(session.type(b.answer));
    code = session.wait();
  }
  ASSERT_NE(code, 124) << "QEMU did not end within " << kQemuSeconds << " s";
  EXPECT_EQ(normalise(read_file(work / "serial.txt"), kernel),
            read_file(fs::path(CDRW_QEMU_DATA) / "expected" / b.expected));
  EXPECT_EQ(code, qemu_code_for(1));
  EXPECT_EQ(read_file(work / "debugcon.txt"), "") << "the machine was not left as found";
}

INSTANTIATE_TEST_SUITE_P(Boot, ReleaseKernel, testing::ValuesIn(kBoots),
                         [](const testing::TestParamInfo<Boot> &param) { return param.param.name; });

}  // namespace
