// The Debian package and the DOS bundle of `make dist`, and the checksums of
// build/dist/: what an operator gets when unpacking them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "media/spdx_check.h"
#include "qemu/qemu_support.h"

namespace {

using namespace qemutest;

const fs::path kDist = CDRW_DIST;

// cdrwflash_VERSION~rehearsal_ARCH.deb, the one of this version: the
// build's firmware is test firmware.
fs::path debian_package() {
  const std::string prefix = "cdrwflash_" CDRW_VERSION "~rehearsal_";
  if (fs::is_directory(kDist))
    for (const auto &entry : fs::directory_iterator(kDist)) {
      std::string name = entry.path().filename();
      if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".deb") return entry.path();
    }
  return kDist / (prefix + "ARCH.deb");
}

// Unpacked into a scratch root, as `dpkg -i` would install it under /usr. The
// root's path is short, so that the usage line, which shows the program's
// path, fits the screen as /usr/bin/cdrwflash-sim does.
class DebianPackage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(debian_package())) << debian_package() << " is missing: make dist makes it";
    work_ = fresh_work(CDRW_MEDIA_WORK, testing::UnitTest::GetInstance()->current_test_info()->name());
    char root[] = "/tmp/cdrwflash-root-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    root_ = root;
    ASSERT_EQ(run({"dpkg", "-x", debian_package().string(), root_.string()}, work_, {}), 0) << "dpkg -x failed";
    usr_ = root_ / "usr";
    // A folder of its own, away from the build.
    elsewhere_ = work_ / "elsewhere";
    fs::create_directories(elsewhere_);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }
  fs::path work_, root_, usr_, elsewhere_;
};

TEST_F(DebianPackage, ProgramsRunFromAnyFolder) {
  // Found through PATH, as the installed program is.
  fs::path program = usr_ / "bin/cdrwflash-sim";
  std::string path = usr_.string() + "/bin:" + std::getenv("PATH");
  EXPECT_EQ(run({"cdrwflash-sim", "/?"}, elsewhere_, {{"PATH", path}}, work_ / "help.txt"), 0);
  EXPECT_EQ(normalise(read_file(work_ / "help.txt"), program.string()),
            read_file(fs::path(CDRW_QEMU_DATA) / "expected/help.txt"));

  // The packaged program is stripped and its default image put back: a
  // whole upgrade of the default PC from it, with service.bin in the current
  // folder, goes as with the build's own program.
  fs::copy_file(CDRW_SERVICE_BIN, elsewhere_ / "service.bin");
  const std::map<std::string, std::string> fast = {{"CDRWFLASH_SPEED", "max"}};
  EXPECT_EQ(run({program.string()}, elsewhere_, fast, work_ / "packaged.txt"), 0);
  EXPECT_EQ(run({CDRW_SIM_PROGRAM}, elsewhere_, fast, work_ / "built.txt"), 0);
  std::string packaged = normalise(read_file(work_ / "packaged.txt"), program.string());
  EXPECT_NE(packaged.find("New firmware upgrade successfully.\n"), std::string::npos) << packaged;
  EXPECT_EQ(packaged, normalise(read_file(work_ / "built.txt"), CDRW_SIM_PROGRAM));

  // The firmware files the programs read from the folder they run in come
  // with them, as the build made them.
  EXPECT_TRUE(read_file(usr_ / "share/cdrwflash/service.bin") == read_file(CDRW_SERVICE_BIN));
  EXPECT_TRUE(read_file(usr_ / "share/cdrwflash/recovery.bin") == read_file(CDRW_RECOVERY_IMAGE));

  EXPECT_EQ(run({(usr_ / "bin/cdrw-image").string(), "--version"}, elsewhere_, {}, work_ / "version.txt"), 0);
  EXPECT_EQ(read_file(work_ / "version.txt"), "cdrw-image " CDRW_VERSION "\n");

  // The Linux program: its usage needs no drive and no rights.
  EXPECT_EQ(run({"cdrwflash-sg", "/?"}, elsewhere_, {{"PATH", path}}, work_ / "sg-help.txt"), 0);
  EXPECT_EQ(normalise(read_file(work_ / "sg-help.txt"), (usr_ / "bin/cdrwflash-sg").string()),
            read_file(fs::path(CDRW_MEDIA_DATA) / "expected/sg_help.txt"));
  EXPECT_EQ(run({"cdrw-trace", "--help"}, elsewhere_, {{"PATH", path}}, work_ / "trace-help.txt"), 0);
  EXPECT_NE(read_file(work_ / "trace-help.txt").find("Usage: cdrw-trace"), std::string::npos)
      << read_file(work_ / "trace-help.txt");
}

// What `cdrw-image show` says of a file.
std::string shown(const fs::path &file, const fs::path &work) {
  run({CDRW_IMAGE_TOOL, "show", file.string()}, work, {}, work / "shown.txt");
  return read_file(work / "shown.txt");
}

// The program that flashes real drives carries no test firmware: in a
// rehearsal build no default image at all (the simulated PC's program keeps
// the build's, being the rehearsal tool); in a release build the vendor's.
TEST_F(DebianPackage, CdrwflashSgCarriesNoTestFirmware) {
  std::string sg = shown(usr_ / "bin/cdrwflash-sg", work_);
  std::string simulated = shown(usr_ / "bin/cdrwflash-sim", work_);
  EXPECT_NE(simulated.find("program file"), std::string::npos) << simulated;
  EXPECT_EQ(sg.find("kind      test firmware"), std::string::npos) << sg;
  std::string image = shown(CDRW_EXAMPLE_IMAGE, work_);
  if (image.find("kind      test firmware") != std::string::npos) {
    EXPECT_EQ(sg.find("program file"), std::string::npos) << "cdrwflash-sg has a default image:\n" << sg;
  } else {
    EXPECT_NE(sg.find("with a default image"), std::string::npos) << sg;
  }
}

// Every program's man page is there, and man renders it without a complaint.
TEST_F(DebianPackage, ManPagesAndDocs) {
  for (const char *page : {"cdrwflash-sim.1.gz", "cdrw-image.1.gz", "cdrwflash-sg.1.gz", "cdrw-trace.1.gz"}) {
    fs::path file = usr_ / "share/man/man1" / page;
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(run({"man", "--warnings", "-l", file.string()}, elsewhere_, {{"MANWIDTH", "80"}}, work_ / "page.txt", {},
                  work_ / "warnings.txt"),
              0)
        << page;
    EXPECT_EQ(read_file(work_ / "warnings.txt"), "") << page;
    EXPECT_NE(read_file(work_ / "page.txt").find("EXIT STATUS"), std::string::npos) << page;
  }
  // The README's links to docs/ hold in the installed copy too (the manuals
  // by name, then every docs/ link it has), and the example machine the man
  // page names is there.
  for (const char *doc :
       {"README.md", "copyright", "changelog.gz", "MANIFEST.txt", "docs/machine-file.md", "docs/bare-pc.md",
        "docs/linux-sg.md", "docs/default-upgrade.svg", "docs/boot-image.md", "docs/dos.md", "docs/linux.md",
        "docs/rehearsal.md", "docs/building.md", "docs/development.md", "docs/windows.md", "examples/two-drives.toml"})
    EXPECT_TRUE(fs::exists(usr_ / "share/doc/cdrwflash" / doc)) << doc;
  std::string readme = read_file(usr_ / "share/doc/cdrwflash/README.md");
  const std::regex doc_link(R"(\]\((docs/[^)#]+))");
  int doc_links = 0;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), doc_link); it != std::sregex_iterator(); ++it) {
    ++doc_links;
    EXPECT_TRUE(fs::exists(usr_ / "share/doc/cdrwflash" / (*it)[1].str())) << (*it)[1];
  }
  EXPECT_GT(doc_links, 10);
  for (const auto &entry : fs::directory_iterator(fs::path(CDRW_SOURCE) / "examples"))
    if (entry.path().extension() == ".toml") {
      EXPECT_TRUE(fs::exists(usr_ / "share/doc/cdrwflash/examples" / entry.path().filename())) << entry.path();
    }

  // `man cdrwflash-sg` as a user types it, the page found through MANPATH.
  EXPECT_EQ(run({"man", "cdrwflash-sg"}, elsewhere_,
                {{"MANPATH", (usr_ / "share/man").string()}, {"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}},
                work_ / "sg-page.txt"),
            0);
  std::string page = read_file(work_ / "sg-page.txt");
  for (const char *words : {"CDRWFLASH_DEVICES", "umount", "EXIT STATUS", "RISKS", "disk"})
    EXPECT_NE(page.find(words), std::string::npos) << words;
  // The rehearsal switch is for developers (docs/), never on the media.
  EXPECT_EQ(page.find("CDRWFLASH_REHEARSAL"), std::string::npos);
  EXPECT_EQ(run({"man", "cdrwflash-sim"}, elsewhere_,
                {{"MANPATH", (usr_ / "share/man").string()}, {"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}},
                work_ / "page.txt"),
            0);
  const std::string sim_page = read_file(work_ / "page.txt");
  EXPECT_NE(sim_page.find("/usr/share/doc/cdrwflash/examples/two-drives.toml"), std::string::npos);
  // Its first line: the simulator, no real drive (as man fills it).
  const std::string name = std::regex_replace(sim_page.substr(0, sim_page.find("SYNOPSIS")), std::regex("\\s+"), " ");
  EXPECT_NE(name.find("cdrwflash-sim - rehearse a firmware upgrade on a simulated PC: no real drive is touched"),
            std::string::npos)
      << sim_page;
}

// The licence, in Debian's machine-readable copyright format.
TEST_F(DebianPackage, CopyrightStatesTheLicence) {
  std::string copyright = read_file(usr_ / "share/doc/cdrwflash/copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
  EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"), std::string::npos) << copyright;
  EXPECT_NE(copyright.find("MIT"), std::string::npos);
}

// The names of a Depends field, versions and alternatives dropped.
std::set<std::string> package_names(const std::string &depends) {
  static const std::regex name("(^|[,|]) *([a-z0-9][a-z0-9+.-]*)");
  std::set<std::string> names;
  for (std::sregex_iterator it(depends.begin(), depends.end(), name), end; it != end; ++it) names.insert((*it)[2]);
  return names;
}

// `dpkg -i` works on a fresh Debian: the package needs only libraries that
// apt, there on every Debian, needs itself.
TEST(DebianPackageCheck, DependsOnlyOnWhatEveryDebianHas) {
  ASSERT_TRUE(fs::exists(debian_package())) << debian_package() << " is missing: make dist makes it";
  fs::path work = fresh_work(CDRW_MEDIA_WORK, "depends");
  ASSERT_EQ(run({"dpkg-deb", "--field", debian_package().string(), "Depends"}, work, {}, work / "ours.txt"), 0);
  ASSERT_EQ(run({"dpkg-query", "--show", "--showformat=${Depends}", "apt"}, work, {}, work / "apt.txt"), 0);
  std::set<std::string> ours = package_names(read_file(work / "ours.txt"));
  std::set<std::string> apts = package_names(read_file(work / "apt.txt"));
  EXPECT_FALSE(ours.empty());
  for (const auto &name : ours) EXPECT_TRUE(apts.count(name)) << name << " is not on every Debian";
  // cdrwflash-sg asks logind to keep the machine up during a flash.
  EXPECT_TRUE(ours.count("libsystemd0")) << read_file(work / "ours.txt");
}

// Lintian finds neither errors nor warnings.
TEST(DebianPackageCheck, LintianFindsNoErrorsOrWarnings) {
  ASSERT_TRUE(fs::exists(debian_package())) << debian_package() << " is missing: make dist makes it";
  fs::path work = fresh_work(CDRW_MEDIA_WORK, "lintian");
  ASSERT_FALSE(find_in_path("lintian").empty()) << "lintian is not installed (Debian package lintian)";
  run({"lintian", debian_package().string()}, work, {}, work / "lintian.txt", {}, work / "lintian-errors.txt");
  std::istringstream report(read_file(work / "lintian.txt"));
  std::string line, complaints;
  while (std::getline(report, line))
    if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) complaints += line + "\n";
  EXPECT_EQ(complaints, "");
}

TEST(DistFolder, ChecksumsCoverEveryArtefact) {
  ASSERT_TRUE(fs::exists(kDist / "SHA256SUMS")) << "make dist makes " << kDist;
  EXPECT_EQ(run({"sha256sum", "--check", "--strict", "SHA256SUMS"}, kDist, {}), 0);
  std::set<std::string> listed, present;
  std::istringstream sums(read_file(kDist / "SHA256SUMS"));
  for (std::string line; std::getline(sums, line);) listed.insert(line.substr(line.find("  ") + 2));
  for (const auto &entry : fs::directory_iterator(kDist))
    if (entry.path().filename() != "SHA256SUMS") present.insert(entry.path().filename());
  EXPECT_EQ(listed, present);
  // The build's firmware is test firmware: rehearsal media, named so.
  std::set<std::string> expected = {debian_package().filename(), "MANIFEST.txt"};
  if (CDRW_HAVE_KERNEL) expected.insert({"cdrwflash-rehearsal.iso", "cdrwflash.spdx.json"});
  if (CDRW_HAVE_DOS) expected.insert("cdrwflash-rehearsal-dos.zip");
  if (CDRW_HAVE_WINDOWS) expected.insert("cdrwflash-rehearsal-windows.zip");
  EXPECT_EQ(present, expected);
}

// The manifest names each firmware file of the media with its kind, its
// checksums and its revision, as the build made them.
TEST(DistFolder, ManifestListsEveryFirmwareFile) {
  fs::path work = fresh_work(CDRW_MEDIA_WORK, "manifest");
  std::string manifest = read_file(kDist / "MANIFEST.txt");
  ASSERT_FALSE(manifest.empty()) << "make dist makes " << (kDist / "MANIFEST.txt");
  EXPECT_EQ(manifest.rfind("cdrwflash " CDRW_VERSION " REHEARSAL MEDIA: they hold test firmware", 0), 0u) << manifest;
  const std::pair<const char *, fs::path> files[] = {
      {"service.bin", CDRW_SERVICE_BIN}, {"firmware.bin", CDRW_EXAMPLE_IMAGE}, {"recovery.bin", CDRW_RECOVERY_IMAGE}};
  for (const auto &[name, path] : files) {
    size_t at = manifest.find("\n\n" + std::string(name) + ": ");
    ASSERT_NE(at, std::string::npos) << name;
    std::string block = manifest.substr(at + 2, manifest.find("\n\n", at + 2) - at - 2);
    run({"sha256sum", path.string()}, work, {}, work / "sum.txt");
    std::string sha256 = read_file(work / "sum.txt").substr(0, 64);
    std::string info = shown(path, work);
    std::string sum = info.substr(info.find("\nchecksum  ") + 11, 4);
    std::string revision = info.substr(info.find("\nrevision  \"") + 12, 4);
    for (const std::string &line : {std::string("  kind      test ("), "  sha256    " + sha256 + "\n",
                                    "  checksum  " + sum + " ", "  revision  " + revision + " "})
      EXPECT_NE(block.find(line), std::string::npos) << name << ": " << line << "\n" << block;
  }
}

// The boot image carries the manifest and the licences: the project's and
// GRUB's, whose modules it holds.
TEST(DistFolder, BootImageCarriesManifestAndLicences) {
  if (!CDRW_HAVE_KERNEL) GTEST_SKIP() << "the bare-PC kernel is not built here, so there is no boot image";
  fs::path work = fresh_work(CDRW_MEDIA_WORK, "iso-files");
  ASSERT_EQ(
      run({"xorriso", "-osirrox", "on", "-indev", (kDist / "cdrwflash-rehearsal.iso").string(), "-extract", "/", "out"},
          work, {}, {}, {}, work / "xorriso.txt"),
      0)
      << read_file(work / "xorriso.txt");
  EXPECT_TRUE(read_file(work / "out/MANIFEST.txt") == read_file(kDist / "MANIFEST.txt"));
  EXPECT_TRUE(read_file(work / "out/LICENSE.txt") == read_file(fs::path(CDRW_SOURCE) / "LICENSE"));
  EXPECT_NE(read_file(work / "out/GRUB-COPYRIGHT.txt").find("GNU GRUB"), std::string::npos);
  EXPECT_NE(read_file(work / "out/GPL-3.txt").find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
  EXPECT_TRUE(read_file(work / "out/boot/service.bin") == read_file(CDRW_SERVICE_BIN));
  EXPECT_TRUE(read_file(work / "out/boot/recovery.bin") == read_file(CDRW_RECOVERY_IMAGE));
  // The menu waits, and never asks for a rehearsal itself.
  std::istringstream menu(read_file(work / "out/boot/grub/grub.cfg"));
  bool waits = false;
  for (std::string line; std::getline(menu, line);) {
    if (line.rfind("#", 0) == 0) continue;
    waits = waits || line == "set timeout=-1";
    EXPECT_EQ(line.find("rehearsal"), std::string::npos) << line;
  }
  EXPECT_TRUE(waits) << "no set timeout=-1";
}

// The bill of materials in build/dist/ is the one on the image, and lists
// what the image carries; rehearsal media say what they are in their volume
// id and their package's version too.
TEST(DistFolder, BillOfMaterialsAndRehearsalNames) {
  fs::path work = fresh_work(CDRW_MEDIA_WORK, "spdx");
  ASSERT_EQ(run({"dpkg-deb", "--field", debian_package().string(), "Version"}, work, {}, work / "version.txt"), 0);
  EXPECT_EQ(read_file(work / "version.txt"), CDRW_VERSION "~rehearsal\n");
  if (!CDRW_HAVE_KERNEL) GTEST_SKIP() << "the bare-PC kernel is not built here, so there is no boot image";
  const fs::path iso = kDist / "cdrwflash-rehearsal.iso";
  ASSERT_EQ(run({"xorriso", "-osirrox", "on", "-indev", iso.string(), "-extract", "/", "out"}, work, {}, {}, {},
                work / "xorriso.txt"),
            0)
      << read_file(work / "xorriso.txt");
  EXPECT_TRUE(read_file(work / "out/cdrwflash.spdx.json") == read_file(kDist / "cdrwflash.spdx.json"));
  spdxcheck::expect_lists_the_image(work / "out", "test", work);
  run({"xorriso", "-indev", iso.string(), "-pvd_info"}, work, {}, work / "pvd.txt", {}, work / "xorriso.txt");
  EXPECT_NE(read_file(work / "pvd.txt").find("Volume Id    : CDRWFLASH_5_0_REHEARSAL\n"), std::string::npos)
      << read_file(work / "pvd.txt");
}

// What DOS and its editors read: ASCII, CR LF, lines that fit the screen.
void expect_plain_ascii_with_dos_line_ends(const std::string &text) {
  size_t column = 0, line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "a CR without LF in line " << line;
    } else if (ch == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "an LF without CR at the end of line " << line;
      column = 0;
      ++line;
    } else {
      ASSERT_TRUE(ch >= 0x20 && ch < 0x7F) << "byte " << int(ch) << " in line " << line;
      ASSERT_LT(++column, 80u) << "line " << line << " is longer than the screen";
    }
  }
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(DosBundle, ReadmeIsPlainAsciiWithDosLineEnds) {
  std::string text = read_file(CDRW_DOS_README);
  ASSERT_FALSE(text.empty()) << CDRW_DOS_README;
  expect_plain_ascii_with_dos_line_ends(text);
  for (const char *words :
       {"486DX", "DOS 3.3", "CDRWFLSH RECOVERY.BIN", "CDRWFLSH PORT RECOVERY.BIN", "THIS IS A REHEARSAL BUNDLE",
        "CONFIG.SYS", "Ctrl-C", "ERRORLEVELS", "CDRWFLASH_TRANSCRIPT", "FIRMWARE FILES", "NOT YET TRIED ON A REAL PC"})
    EXPECT_NE(text.find(words), std::string::npos) << words;
}

TEST(DosBundle, ZipUnpacksToItsFilesUnder83Names) {
  if (!CDRW_HAVE_DOS) GTEST_SKIP() << "the DOS program is not built here, so there is no DOS bundle";
  fs::path zip = kDist / "cdrwflash-rehearsal-dos.zip";
  ASSERT_TRUE(fs::exists(zip)) << zip << " is missing: make dist makes it";
  fs::path work = fresh_work(CDRW_MEDIA_WORK, "dos-bundle");
  ASSERT_EQ(run({"unzip", "-q", zip.string(), "-d", "out"}, work, {}), 0) << "unzip failed";
  std::map<std::string, fs::path> expected = {{"CDRWFLSH.EXE", CDRW_DOS_PROGRAM},
                                              {"SERVICE.BIN", CDRW_SERVICE_BIN},
                                              {"README.TXT", CDRW_DOS_README},
                                              {"RECOVERY.BIN", CDRW_RECOVERY_IMAGE},
                                              {"LICENSE.TXT", {}},
                                              {"MANIFEST.TXT", {}}};
  static const std::regex dos_name("[A-Z0-9_]{1,8}(\\.[A-Z0-9_]{1,3})?");
  std::set<std::string> names;
  for (const auto &entry : fs::recursive_directory_iterator(work / "out")) {
    std::string name = entry.path().filename();
    names.insert(name);
    EXPECT_TRUE(entry.is_regular_file()) << name << " is not a file at the top";
    EXPECT_TRUE(std::regex_match(name, dos_name)) << name << " is not an 8.3 name";
    if (expected.count(name) && !expected[name].empty()) {
      EXPECT_TRUE(read_file(entry.path()) == read_file(expected[name])) << name << " differs from the build's";
    }
  }
  // The manifest and the licence as DOS reads them: CR LF.
  std::string manifest = read_file(kDist / "MANIFEST.txt"), license = read_file(fs::path(CDRW_SOURCE) / "LICENSE");
  manifest = std::regex_replace(manifest, std::regex("\n"), "\r\n");
  license = std::regex_replace(license, std::regex("\n"), "\r\n");
  EXPECT_TRUE(read_file(work / "out/MANIFEST.TXT") == manifest);
  EXPECT_TRUE(read_file(work / "out/LICENSE.TXT") == license);
  std::set<std::string> expected_names;
  for (const auto &[name, path] : expected) expected_names.insert(name);
  EXPECT_EQ(names, expected_names);
}

// The Windows bundle: both programs with their default image, the firmware
// files, and the texts as Notepad reads them (CR LF).
TEST(WindowsBundle, ReadmeIsPlainAsciiWithCrLf) {
  std::string text = read_file(CDRW_WINDOWS_README);
  ASSERT_FALSE(text.empty()) << CDRW_WINDOWS_README;
  expect_plain_ascii_with_dos_line_ends(text);
  for (const char *words : {"Administrator command prompt", "cdrwflash32", "AutoPlay", "CDRWFLASH_DEVICES",
                            "THIS IS A REHEARSAL BUNDLE", "Ctrl-C", "EXIT STATUS", "USB"})
    EXPECT_NE(text.find(words), std::string::npos) << words;
}

TEST(WindowsBundle, ZipUnpacksToBothProgramsAndTheirFiles) {
  if (!CDRW_HAVE_WINDOWS) GTEST_SKIP() << "the Windows programs are not built here, so there is no Windows bundle";
  fs::path zip = kDist / "cdrwflash-rehearsal-windows.zip";
  ASSERT_TRUE(fs::exists(zip)) << zip << " is missing: make dist makes it";
  fs::path work = fresh_work(CDRW_MEDIA_WORK, "windows-bundle");
  ASSERT_EQ(run({"unzip", "-q", zip.string(), "-d", "out"}, work, {}), 0) << "unzip failed";
  const fs::path build = fs::path(CDRW_SERVICE_BIN).parent_path();
  std::string manifest = read_file(kDist / "MANIFEST.txt"), license = read_file(fs::path(CDRW_SOURCE) / "LICENSE");
  std::map<std::string, std::string> expected = {
      {"cdrwflash.exe", read_file(build / "cdrwflash.exe")},
      {"cdrwflash32.exe", read_file(build / "cdrwflash32.exe")},
      {"service.bin", read_file(CDRW_SERVICE_BIN)},
      {"recovery.bin", read_file(CDRW_RECOVERY_IMAGE)},
      {"README.TXT", read_file(CDRW_WINDOWS_README)},
      {"MANIFEST.TXT", std::regex_replace(manifest, std::regex("\n"), "\r\n")},
      {"LICENSE.TXT", std::regex_replace(license, std::regex("\n"), "\r\n")}};
  std::set<std::string> names;
  for (const auto &entry : fs::recursive_directory_iterator(work / "out")) {
    std::string name = entry.path().filename();
    names.insert(name);
    EXPECT_TRUE(entry.is_regular_file()) << name << " is not a file at the top";
    if (expected.count(name)) {
      EXPECT_TRUE(read_file(entry.path()) == expected[name]) << name << " differs";
    }
  }
  std::set<std::string> expected_names;
  for (const auto &[name, bytes] : expected) expected_names.insert(name);
  EXPECT_EQ(names, expected_names);
  EXPECT_NE(manifest.find("  on        Windows bundle: the default image of cdrwflash.exe and cdrwflash32.exe\n"),
            std::string::npos)
      << manifest;
}

}  // namespace
