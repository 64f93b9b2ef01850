// The release media: `make dist` in the release build (build/release) of the
// tests' own vendor firmware set. They go under the plain names, carry the
// vendor's bytes (compared by their SHA-256), say so in their manifest, and
// the boot image's entries run them on a PC that is no rehearsal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "media/spdx_check.h"
#include "qemu/qemu_support.h"

namespace {

namespace fs = std::filesystem;
using namespace qemutest;

const fs::path kRelease = CDRW_RELEASE;
const fs::path kDist = kRelease / "dist";
const fs::path kVendor = CDRW_VENDOR;

std::string sha256(const fs::path &file) {
  fs::path out = fs::temp_directory_path() / ("cdrwflash-sha256-" + std::to_string(getpid()));
  run({"sha256sum", file.string()}, fs::temp_directory_path(), {}, out);
  std::string line = read_file(out);
  fs::remove(out);
  return line.size() >= 64 && fs::exists(file) ? line.substr(0, 64) : "(" + file.string() + ": none)";
}

// cdrwflash_VERSION_ARCH.deb.
fs::path debian_package() {
  for (const auto &entry : fs::directory_iterator(kDist))
    if (entry.path().extension() == ".deb") return entry.path();
  return kDist / "cdrwflash_" CDRW_VERSION "_ARCH.deb";
}

TEST(ReleaseMedia, GoUnderThePlainNames) {
  std::set<std::string> present;
  for (const auto &entry : fs::directory_iterator(kDist)) present.insert(entry.path().filename());
  std::set<std::string> expected = {"MANIFEST.txt", "SHA256SUMS", debian_package().filename()};
  EXPECT_EQ(debian_package().filename().string().rfind("cdrwflash_" CDRW_VERSION "_", 0), 0u);
  if (CDRW_HAVE_KERNEL) expected.insert({"cdrwflash.iso", "cdrwflash.spdx.json"});
  if (CDRW_HAVE_DOS) expected.insert("cdrwflash-dos.zip");
  if (CDRW_HAVE_WINDOWS) expected.insert("cdrwflash-windows.zip");
  EXPECT_EQ(present, expected);
  EXPECT_EQ(run({"sha256sum", "--check", "--strict", "SHA256SUMS"}, kDist, {}), 0);
}

// Each file of a medium against what it must be: the vendor's own files,
// or the release build's (whose default images and recovery image its own
// test compares with the vendor's bytes).
void expect_same_files(const fs::path &root, const std::vector<std::pair<std::string, fs::path>> &files) {
  for (const auto &[name, origin] : files) EXPECT_EQ(sha256(root / name), sha256(origin)) << name;
}

TEST(ReleaseMedia, BootImageHoldsTheVendorsBytes) {
  if (!CDRW_HAVE_KERNEL) GTEST_SKIP() << "the bare-PC kernel is not built here, so there is no boot image";
  fs::path work = fresh_work(CDRW_RELEASE_WORK, "iso");
  ASSERT_EQ(run({"xorriso", "-osirrox", "on", "-indev", (kDist / "cdrwflash.iso").string(), "-extract", "/", "out"},
                work, {}, {}, {}, work / "xorriso.txt"),
            0)
      << read_file(work / "xorriso.txt");
  expect_same_files(work / "out", {{"boot/service.bin", kVendor / "service.bin"},
                                   {"boot/firmware.bin", kVendor / "new.bin"},
                                   {"boot/recovery.bin", kRelease / "recovery.bin"},
                                   {"boot/cdrwflash.elf", kRelease / "cdrwflash.elf"},
                                   {"MANIFEST.txt", kDist / "MANIFEST.txt"}});
  std::string menu = read_file(work / "out/boot/grub/grub.cfg");
  EXPECT_NE(menu.find("menuentry \"cdrwflash " CDRW_VERSION " with the drive vendor's firmware"), std::string::npos);
  EXPECT_EQ(menu.find("REHEARSAL"), std::string::npos);
  // Its bill of materials: the vendor's files, by their SHA-256.
  EXPECT_TRUE(read_file(work / "out/cdrwflash.spdx.json") == read_file(kDist / "cdrwflash.spdx.json"));
  spdxcheck::expect_lists_the_image(work / "out", "vendor", work);
  run({"xorriso", "-indev", (kDist / "cdrwflash.iso").string(), "-pvd_info"}, work, {}, work / "pvd.txt", {},
      work / "xorriso.txt");
  EXPECT_NE(read_file(work / "pvd.txt").find("Volume Id    : CDRWFLASH_5_0\n"), std::string::npos)
      << read_file(work / "pvd.txt");
}

TEST(ReleaseMedia, DosBundleHoldsTheVendorsBytes) {
  if (!CDRW_HAVE_DOS) GTEST_SKIP() << "the DOS program is not built here, so there is no DOS bundle";
  fs::path work = fresh_work(CDRW_RELEASE_WORK, "zip");
  ASSERT_EQ(run({"unzip", "-q", (kDist / "cdrwflash-dos.zip").string(), "-d", "out"}, work, {}), 0);
  expect_same_files(work / "out", {{"SERVICE.BIN", kVendor / "service.bin"},
                                   {"RECOVERY.BIN", kRelease / "recovery.bin"},
                                   {"CDRWFLSH.EXE", kRelease / "CDRWFLSH.EXE"}});
  std::string readme = read_file(work / "out/README.TXT");
  EXPECT_NE(readme.find("are the\r\ndrive vendor's own firmware files"), std::string::npos) << readme;
  EXPECT_EQ(readme.find("REHEARSAL BUNDLE"), std::string::npos);
}

TEST(ReleaseMedia, WindowsBundleHoldsTheVendorsBytes) {
  if (!CDRW_HAVE_WINDOWS) GTEST_SKIP() << "the Windows programs are not built here, so there is no Windows bundle";
  fs::path work = fresh_work(CDRW_RELEASE_WORK, "windows-zip");
  ASSERT_EQ(run({"unzip", "-q", (kDist / "cdrwflash-windows.zip").string(), "-d", "out"}, work, {}), 0);
  expect_same_files(work / "out", {{"service.bin", kVendor / "service.bin"},
                                   {"recovery.bin", kRelease / "recovery.bin"},
                                   {"cdrwflash.exe", kRelease / "cdrwflash.exe"},
                                   {"cdrwflash32.exe", kRelease / "cdrwflash32.exe"}});
  std::string readme = read_file(work / "out/README.TXT");
  EXPECT_NE(readme.find("are\r\nthe drive vendor's own firmware files"), std::string::npos) << readme;
  EXPECT_EQ(readme.find("REHEARSAL BUNDLE"), std::string::npos);
}

// The manifest: the vendor's two files by their SHA-256, no test firmware.
TEST(ReleaseMedia, ManifestListsTheVendorsFiles) {
  std::string manifest = read_file(kDist / "MANIFEST.txt");
  EXPECT_EQ(manifest.rfind("cdrwflash " CDRW_VERSION " release media: the drive vendor's firmware files.\n", 0), 0u)
      << manifest;
  EXPECT_EQ(manifest.find("kind      test"), std::string::npos) << manifest;
  const std::pair<const char *, fs::path> files[] = {{"service.bin", kVendor / "service.bin"},
                                                     {"firmware.bin", kVendor / "new.bin"},
                                                     {"recovery.bin", kRelease / "recovery.bin"}};
  for (const auto &[name, origin] : files) {
    size_t at = manifest.find("\n\n" + std::string(name) + ": ");
    ASSERT_NE(at, std::string::npos) << name;
    std::string block = manifest.substr(at, manifest.find("\n\n", at + 2) - at);
    EXPECT_NE(block.find("\n  kind      vendor "), std::string::npos) << block;
    EXPECT_NE(block.find("\n  sha256    " + sha256(origin) + "\n"), std::string::npos) << block;
    // The recovery image is not the vendor's file as it came: the manifest says what the build changed.
    EXPECT_EQ(block.find("trailer id changed by the build") != std::string::npos, std::string(name) == "recovery.bin")
        << block;
  }
}

// The package's cdrwflash-sg carries the vendor's new firmware as its
// default image: cdrw-image finds it, with the vendor's trailer.
TEST(ReleaseMedia, PackagedCdrwflashSgCarriesTheVendorsImage) {
  fs::path work = fresh_work(CDRW_RELEASE_WORK, "package");
  ASSERT_EQ(run({"dpkg", "-x", debian_package().string(), "root"}, work, {}), 0);
  ASSERT_EQ(run({(kRelease / "cdrw-image").string(), "show", "root/usr/bin/cdrwflash-sg"}, work, {}, work / "sg.txt"),
            0);
  ASSERT_EQ(
      run({(kRelease / "cdrw-image").string(), "show", (kVendor / "new.bin").string()}, work, {}, work / "new.txt"), 0);
  std::string sg = read_file(work / "sg.txt"), fresh = read_file(work / "new.txt");
  EXPECT_NE(sg.find("with a default image"), std::string::npos) << sg;
  std::string trailer = fresh.substr(fresh.find("\ntrailer "));
  trailer = trailer.substr(0, trailer.find('\n', 1));
  EXPECT_NE(sg.find(trailer + "\n"), std::string::npos) << sg;
  EXPECT_EQ(sg.find("test firmware"), std::string::npos) << sg;
}

// The release boot image's entry [1] on a PC that is no rehearsal: its
// recovery image and service.bin go into the service stage, until QEMU's
// drive refuses the vendor upgrade page.
TEST(ReleaseMedia, BootImageEntryRunsWithoutTheRehearsal) {
  std::string why;
  if (kernel_boot_skipped(CDRW_HAVE_KERNEL, why)) GTEST_SKIP() << why;
  fs::path work = fresh_work(CDRW_RELEASE_WORK, "boot");
  fs::copy_file(kDist / "cdrwflash.iso", work / "stick.img");
  const std::vector<Device> devices = {{1, "cd"}, {0, "usb", "stick.img", true}};
  int code;
  {
    QemuSession qemu(work, devices);
    ASSERT_TRUE(qemu.wait_for("[h] Help: what each entry does, what to do after a failure")) << "no menu";
    qemu.type("1");
    // QEMU's drive is named as one of another kind: taken on y.
    ASSERT_TRUE(qemu.wait_for("Not a known CDRW drive: ")) << "no question (" << (work / "serial.txt") << ")";
    qemu.type("y\n");
    code = qemu.wait();
  }
  ASSERT_NE(code, 124) << "QEMU did not end within " << kQemuSeconds << " s";
  std::string transcript;
  ASSERT_TRUE(booted_by_grub(work, transcript)) << "GRUB booted nothing (" << (work / "serial.txt") << ")";
  EXPECT_EQ(transcript, read_file(fs::path(CDRW_QEMU_DATA) / "expected/port_known.txt"));
  EXPECT_EQ(code, qemu_code_for(1));
  EXPECT_EQ(read_file(work / "debugcon.txt"), "") << "the machine was not left as found";
}

}  // namespace
