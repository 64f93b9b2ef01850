// The DOS program under two DOS emulators: DOSBox (no IDE at all) and
// DOSBox-X (IDE channels with ATAPI CD-ROM drives), each scenario's
// transcript and exit status against the expected ones and against the same
// scenario on the simulated PC.
//
// The emulators run in real time, so `test_dos --run-all` (a CTest fixture)
// starts every run at once and waits for them all; each test then checks
// the run its scenario left in the work folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/vendor_firmware.h"

namespace fs = std::filesystem;
using support::normalise;
using support::read_file;
using support::run;
using support::write_file;

namespace {

// Every emulator run ends by itself within seconds; this bounds a hung one.
constexpr int kRunSeconds = 90;
constexpr const char *kSimSeconds = "60";

// The program's file on C:, and its name as the usage text shows it.
constexpr const char *kDosProgram = "C:\\CDRWFLSH.EXE";
constexpr const char *kDosProgramName = "CDRWFLSH.EXE";
constexpr const char *kLayerBuild = "C:\\CDRWTST.EXE";
constexpr const char *kLayerBuildName = "CDRWTST.EXE";
// What the program and the batch file leave on C:.
constexpr const char *kTranscript = "TRANSCR.TXT";
constexpr const char *kStatus = "STATUS.TXT";
constexpr const char *kPcBefore = "PCBEFORE.TXT";
constexpr const char *kPcAfter = "PCAFTER.TXT";
constexpr const char *kReport = "REPORT.TXT";

enum class Emulator { dosbox, dosbox_x };

struct Scenario {
  const char *name;
  Emulator emulator;
  std::vector<int> drives;        // DOSBox-X's CD-ROM drives: 0 primary master ... 3 secondary slave
  std::vector<std::string> args;  // the command line after the program's name
  std::string answers;            // typed answers, one a line; empty: standard input left alone
  int status;
  const char *machine;      // the same PC for the simulated one (machines/); none: the harness's own
                            // program runs instead of the DOS program
  std::string writes = {};  // the harness program: what it writes, after its command tail
  // The tests' build of the DOS layer (CDRWTST.EXE) runs instead: what it
  // writes, as a pattern.
  std::string layer_build = {};
  // Standard input from ANSWERS.TXT, byte for byte (answers are lines).
  std::optional<std::string> input = {};
  // What RUN.BAT does first: FIXTURE.COM with these words after its status
  // ("resident": as the owner of IRQ 4 and 5; "lines50": the screen in 50 rows;
  // "unmask": IRQ 14 and 15 unmasked).
  std::string setup = {};
  // DOSBox-X's processor instead of a Pentium: its [cpu] settings. The
  // program then writes to standard output, which becomes the transcript,
  // and the PC is not described (FIXTURE.COM needs a 386); the program
  // refuses before it changes anything.
  const char *cpu = nullptr;
  // A Sound Blaster 16 at 220h, IRQ 5, instead of no sound card.
  bool sound_blaster = false;
  // A rehearsal (CDRWFLASH_REHEARSAL=1): the program takes the build's test
  // firmware. Without it the run ends on the refusal, in expected/NAME.txt.
  bool rehearsal = true;
  // CDRWFLASH_TRANSCRIPT's file (on C: unless it names a drive) instead of TRANSCR.TXT, and standard
  // output into TRANSCR.TXT (where the program refuses before its screen).
  const char *transcript = nullptr;
  bool stdout_transcript = false;
  // What `FIXTURE.COM report` says after the run (the cache's counters).
  std::string report = {};
  // A command of the emulator's shell run first (DOSBox's VER SET).
  const char *shell = nullptr;
};

// A layer build's run whose transcript is expected/NAME.txt instead.
const std::string kExpectedTranscript = "expected/NAME.txt";

void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

const std::string kHooked = "IDE vectors hooked, IRQ 14 and 15 unmasked\\.\r\n";
const std::string kDelays = "Ticks for 50 waits of 100 ms: 9[12], for 1000 of 1 ms: (1[89]|2[0-9]|3[0-7])\\.\r\n";

const std::string kChained =
    "Vectors 76 and 77 hooked over a handler of our own\\.\r\nAfter INT 76: 1 calls\\.\r\n"
    "After INT 77: 2 calls\\.\r\n";
const std::string kChainedNull =
    "Vectors 76 and 77 hooked over empty vectors\\.\r\nAfter INT 76: 0 calls\\.\r\nAfter INT 77: 0 calls\\.\r\n";
const std::string kGivenBack = "Vectors given back\\.\r\n";
// A fault on a vector shared with an IRQ, forced by a read past FFFFh or,
// where the emulator checks no segment limit, by the INT itself.
std::string shared_vector_fault(const std::string &vector, const std::string &what) {
  return kHooked + "(No segment limit checked: INT " + vector + "\\.\r\n)?Program fault: " + what +
         " at CS:[0-9A-F]{4}; the run is stopped\\.\r\n";
}
const std::string kStackFault = shared_vector_fault("0Ch", "stack fault");
const std::string kProtectionFault = shared_vector_fault("0Dh", "general protection fault");
const std::string kIrq4 = "After IRQ 4: 1 calls of its owner; in service: 00\\.\r\n";
const std::string kIrq5 = "After IRQ 5: 1 calls of its owner; in service: 00\\.\r\n";
const std::string kScreen = "Screen: mode 03, 80 columns, 25 rows, page 0\\.\r\n";
const std::string kFileCalls =
    "Own file read: MZ; masks kept: yes\\.\r\nDOS calls: [1-9][0-9]*, with IRQ 14 or 15 masked: 0\\.\r\n";

// Words read with read_word (a buffer of 8): blanks, tabs, CR LF and LF,
// a blank line, words of 7, 8 and 12 characters (cut to 7, the rest
// dropped), the 8 across the platform's 128-byte reads (at offset 125),
// and a last word with no line end.
const std::string kWords =
    "one two\tthree\r\nfour \t five\n\nabcdefghijkl next\r\n" + std::string(68, ' ') + "\r\n1234567 12345678 last";
// Ctrl-Z in the middle of a word: DOS hands the file's bytes over as they
// are (Ctrl-Z is no end of file for a redirected file), and the platform
// ends the input there, as DOS's own console input does.
const std::string kCtrlZ = std::string("one\r\ntwo") + '\x1A' + "three\r\n";

const Scenario kScenarios[] = {
    // DOSBox: every IDE port reads 0xFF, so detection runs its timeouts to the end.
    {"dosbox_help", Emulator::dosbox, {}, {"/?"}, "", 0, "no-ide.toml"},
    {"dosbox_port_out_of_range", Emulator::dosbox, {}, {"4", "anydrive.bin"}, "", 1, "no-ide.toml"},
    {"dosbox_missing_image", Emulator::dosbox, {}, {"missing.bin"}, "", 1, "no-ide.toml"},
    {"dosbox_named_image", Emulator::dosbox, {}, {"example.bin"}, "", 1, "no-ide.toml"},
    {"dosbox_default_image", Emulator::dosbox, {}, {}, "", 1, "no-ide.toml"},
    // DOSBox-X: its drive is found and identified, and is not upgradable.
    {"dosbox_x_primary_slave", Emulator::dosbox_x, {1}, {}, "", 1, "dosbox-x-primary-slave.toml"},
    {"dosbox_x_secondary_master", Emulator::dosbox_x, {2}, {}, "", 1, "dosbox-x-secondary-master.toml"},
    {"dosbox_x_two_drives", Emulator::dosbox_x, {0, 3}, {}, "", 1, "dosbox-x-two-drives.toml"},
    // The position given and an image for any drive: DOSBox-X's drive is
    // named as one of another kind, and after y the service stage runs until
    // the drive cuts its first bank short.
    {"dosbox_x_port_known", Emulator::dosbox_x, {1}, {"1", "anydrive.bin"}, "y", 1, "dosbox-x-primary-slave.toml"},
    // A damaged image: refused by its sum before anything reaches the drive.
    {"dosbox_x_damaged_image", Emulator::dosbox_x, {1}, {"1", "damaged.bin"}, "", 1, "dosbox-x-primary-slave.toml"},
    {"dosbox_x_port_known_secondary_slave",
     Emulator::dosbox_x,
     {0, 3},
     {"3", "anydrive.bin"},
     "y",
     1,
     "dosbox-x-two-drives.toml"},
    // The position given, but nothing there (DOSBox-X reads 0x00 where the
    // simulated PC's bus floats to 0xFF): INQUIRY runs out of time.
    {"dosbox_x_port_without_drive",
     Emulator::dosbox_x,
     {1},
     {"3", "anydrive.bin"},
     "",
     1,
     "dosbox-x-primary-slave.toml"},
    // The harness alone: command tail, environment, redirected input, and
    // the exit status through the batch file's errorlevel chain.
    {"harness_dosbox", Emulator::dosbox, {}, {"7", "read"}, "one\ntwo\n", 7, nullptr, "one\r\ntwo\r\n"},
    {"harness_dosbox_top_status", Emulator::dosbox, {}, {"255"}, "", 255, nullptr},
    {"harness_dosbox_x", Emulator::dosbox_x, {1, 2}, {"200", "read"}, "three\n", 200, nullptr, "three\r\n"},
    // The tests' build of the DOS layer. The IDE vectors hooked and IRQ 14
    // and 15 unmasked as a run has them, then a processor fault or a plain
    // exit: the PC is left as found.
    {"fault_dosbox_divide",
     Emulator::dosbox,
     {},
     {"divide"},
     "",
     1,
     nullptr,
     {},
     kHooked + "Program fault: divide error at CS:[0-9A-F]{4}; the run is stopped\\.\r\n"},
    {"fault_dosbox_opcode",
     Emulator::dosbox,
     {},
     {"opcode"},
     "",
     1,
     nullptr,
     {},
     kHooked + "Program fault: invalid opcode at CS:[0-9A-F]{4}; the run is stopped\\.\r\n"},
    {"fault_dosbox_exit", Emulator::dosbox, {}, {"exit"}, "", 3, nullptr, {}, kHooked},
    // A fault in an IRQ's handler: the IRQ is acknowledged as the run ends
    // (the PC's description holds both in-service registers).
    {"fault_dosbox_x_irq_divide",
     Emulator::dosbox_x,
     {1},
     {"irq-divide"},
     "",
     1,
     nullptr,
     {},
     kHooked + "Program fault: divide error at CS:[0-9A-F]{4}; the run is stopped\\.\r\n"},
    // The same with DOS busy: no DOS call, so the report is not in the transcript.
    {"fault_dosbox_x_irq_divide_busy", Emulator::dosbox_x, {1}, {"irq-divide-busy"}, "", 1, nullptr, {}, kHooked},
    {"fault_dosbox_x_divide",
     Emulator::dosbox_x,
     {1},
     {"divide"},
     "",
     1,
     nullptr,
     {},
     kHooked + "Program fault: divide error at CS:[0-9A-F]{4}; the run is stopped\\.\r\n"},
    // A stack or general protection fault lands on IRQ 4's or IRQ 5's
    // vector: nothing is in service, so it ends the run as the others do.
    {"fault_dosbox_stack", Emulator::dosbox, {}, {"stack"}, "", 1, nullptr, {}, kStackFault},
    {"fault_dosbox_protection", Emulator::dosbox, {}, {"protection"}, "", 1, nullptr, {}, kProtectionFault},
    {"fault_dosbox_x_stack", Emulator::dosbox_x, {}, {"stack"}, "", 1, nullptr, {}, kStackFault},
    {"fault_dosbox_x_protection", Emulator::dosbox_x, {}, {"protection"}, "", 1, nullptr, {}, kProtectionFault},
    // The real IRQ 4 on that vector is in service: it reaches its owner.
    {"irq4_dosbox", Emulator::dosbox, {}, {"irq4"}, "", 0, nullptr, {}, kIrq4, {}, "resident"},
    {"irq4_dosbox_x", Emulator::dosbox_x, {}, {"irq4"}, "", 0, nullptr, {}, kIrq4, {}, "resident"},
    {"irq5_dosbox", Emulator::dosbox, {}, {"irq5"}, "", 0, nullptr, {}, kIrq5, {}, "resident", nullptr, true},
    {"irq5_dosbox_x", Emulator::dosbox_x, {}, {"irq5"}, "", 0, nullptr, {}, kIrq5, {}, "resident", nullptr, true},
    // File calls made while IRQ 14 and 15 are masked reach DOS with the
    // lines as found (unmasked: DOSBox's BIOS masks them), and the masks
    // come back afterwards.
    {"files_dosbox", Emulator::dosbox, {}, {"files"}, "", 0, nullptr, {}, kFileCalls, {}, "unmask"},
    {"files_dosbox_x", Emulator::dosbox_x, {1}, {"files"}, "", 0, nullptr, {}, kFileCalls},
    // A screen left in 50 rows: 80x25 for the run, the 50 rows back after it
    // (the PC's description after the run holds the video mode too).
    {"screen_dosbox", Emulator::dosbox, {}, {"screen"}, "", 0, nullptr, {}, kScreen, {}, "lines50"},
    {"screen_dosbox_x", Emulator::dosbox_x, {}, {"screen"}, "", 0, nullptr, {}, kScreen, {}, "lines50"},
    {"screen_plain_dosbox", Emulator::dosbox, {}, {"screen"}, "", 0, nullptr, {}, kScreen},
    // 28 rows (the 14-row font), 43 (350 lines) with a block cursor, and
    // display page 1: each back as found, font, cursor shape and page.
    {"screen_28_dosbox_x", Emulator::dosbox_x, {}, {"screen"}, "", 0, nullptr, {}, kScreen, {}, "lines28"},
    {"screen_43_dosbox_x", Emulator::dosbox_x, {}, {"screen"}, "", 0, nullptr, {}, kScreen, {}, "lines43"},
    {"screen_page_dosbox", Emulator::dosbox, {}, {"screen"}, "", 0, nullptr, {}, kScreen, {}, "page1"},
    // Processors the program cannot run on: one line, status 1.
    {"cpu_286_dosbox_x",
     Emulator::dosbox_x,
     {},
     {"exit"},
     "",
     1,
     nullptr,
     {},
     "CDRWFLSH needs a 386 or later processor with a math coprocessor\\.\r\n",
     {},
     {},
     "cputype=286\nfpu=false\n"},
    {"cpu_8086_fpu_dosbox_x",
     Emulator::dosbox_x,
     {},
     {"exit"},
     "",
     1,
     nullptr,
     {},
     "CDRWFLSH needs a 386 or later processor with a math coprocessor\\.\r\n",
     {},
     {},
     "cputype=8086\nfpu=true\n"},
    {"cpu_386_dosbox_x",
     Emulator::dosbox_x,
     {},
     {"exit"},
     "",
     1,
     nullptr,
     {},
     "CDRWFLSH needs a math coprocessor \\(a 387, or a 486DX or later\\)\\.\r\n",
     {},
     {},
     "cputype=386\nfpu=false\n"},
    {"cpu_386_287_dosbox_x",
     Emulator::dosbox_x,
     {},
     {"exit"},
     "",
     1,
     nullptr,
     {},
     "CDRWFLSH needs a 387 math coprocessor \\(or a 486DX or later\\), not a 287\\.\r\n",
     {},
     {},
     "cputype=386\nfpu=287\n"},
    // The same 386 with a 387 runs.
    {"cpu_386_387_dosbox_x",
     Emulator::dosbox_x,
     {},
     {"exit"},
     "",
     3,
     nullptr,
     {},
     kHooked,
     {},
     {},
     "cputype=386\nfpu=387\n"},
    // Waits on each emulator's PIT, in BIOS ticks: 50 of 100 ms take 5 s at
    // the least and about a millisecond each more (91 or 92 ticks), 1000 of
    // 1 ms between 1 and 2 s (18 to 37 ticks).
    {"delay_dosbox", Emulator::dosbox, {}, {"delay"}, "", 0, nullptr, {}, kDelays},
    {"delay_dosbox_x", Emulator::dosbox_x, {}, {"delay"}, "", 0, nullptr, {}, kDelays},
    // Words from DOS's standard input, redirected from a file.
    {"words_dosbox", Emulator::dosbox, {}, {"words"}, "", 0, nullptr, {}, kExpectedTranscript, kWords},
    {"words_dosbox_x", Emulator::dosbox_x, {}, {"words"}, "", 0, nullptr, {}, kExpectedTranscript, kWords},
    {"words_empty_dosbox", Emulator::dosbox, {}, {"words"}, "", 0, nullptr, {}, "End of input\\.\r\n", ""},
    {"words_empty_dosbox_x", Emulator::dosbox_x, {}, {"words"}, "", 0, nullptr, {}, "End of input\\.\r\n", ""},
    {"words_ctrl_z_dosbox", Emulator::dosbox, {}, {"words"}, "", 0, nullptr, {}, kExpectedTranscript, kCtrlZ},
    {"words_ctrl_z_dosbox_x", Emulator::dosbox_x, {}, {"words"}, "", 0, nullptr, {}, kExpectedTranscript, kCtrlZ},
    {"bytes_ctrl_z_dosbox",
     Emulator::dosbox,
     {},
     {"bytes"},
     "",
     0,
     nullptr,
     {},
     "Bytes from standard input: 16\\.\r\n",
     kCtrlZ},
    {"bytes_ctrl_z_dosbox_x",
     Emulator::dosbox_x,
     {},
     {"bytes"},
     "",
     0,
     nullptr,
     {},
     "Bytes from standard input: 16\\.\r\n",
     kCtrlZ},
    // The IDE vectors hooked over a handler already there, chaining to it
    // (what the system does while it waits for no interrupt of its own):
    // INT 76h and 77h reach it; under DOSBox-X so does IRQ 14 from the
    // drive. Over empty vectors (DOSBox's 0000:0000) chaining does nothing.
    {"chain_dosbox", Emulator::dosbox, {}, {"chain"}, "", 0, nullptr, {}, kChained + kGivenBack},
    {"chain_dosbox_x",
     Emulator::dosbox_x,
     {1},
     {"chain", "irq"},
     "",
     0,
     nullptr,
     {},
     kChained + "After IRQ 14: 3 calls; in service: 00 00\\.\r\n" + kGivenBack},
    {"chain_null_dosbox", Emulator::dosbox, {}, {"chain-null"}, "", 0, nullptr, {}, kChainedNull + kGivenBack},
    // IRQ 14 with nobody to chain to: it must still be acknowledged, or its
    // in-service bit would block every IRQ of lower priority (3-7: the
    // floppy among them) after the run.
    {"chain_null_dosbox_x",
     Emulator::dosbox_x,
     {1},
     {"chain-null", "irq"},
     "",
     0,
     nullptr,
     {},
     kChainedNull + "After IRQ 14: 0 calls; in service: 00 00\\.\r\n" + kGivenBack},
};

// Test firmware without the rehearsal switch: refused before detection (the
// images) or before the given position's INQUIRY (service.bin, read whole
// before anything changes a drive), the PC left as found. The simulated
// PC takes test firmware, so these are not set against it.
Scenario refusal(const char *name, std::vector<std::string> args) {
  Scenario s{name, Emulator::dosbox_x, {1}, std::move(args), "", 1, "dosbox-x-primary-slave.toml"};
  s.rehearsal = false;
  return s;
}

const Scenario kRefusals[] = {
    refusal("refusal_default_image", {}),
    refusal("refusal_named_image", {"anydrive.bin"}),
    refusal("refusal_service_bin", {"1", "vendor.bin"}),
};

// Among resident software (FIXTURE.COM resident as Windows or as a disk
// cache) and with transcripts it must not write, under DOSBox (the cache
// also under DOSBox-X, with its drive): the program
// refuses in one line on standard output before it touches anything, or
// (the cache) runs with the cache's write-behind off and gives it back.
// Each transcript is expected/NAME.txt; the PC is left as found.
Scenario resident(const char *name, const char *setup, std::vector<std::string> args, int status,
                  const char *transcript = "RUN.TXT") {
  Scenario s{name, Emulator::dosbox, {}, std::move(args), "", status, "no-ide.toml"};
  s.setup = setup;
  s.transcript = transcript;
  s.stdout_transcript = true;
  return s;
}

Scenario transcript_refused(const char *name, const char *transcript, std::vector<std::string> args) {
  Scenario s = resident(name, "", std::move(args), 1);
  s.transcript = transcript;
  return s;
}

Scenario old_dos() {
  Scenario s = resident("dos_3_20_dosbox", "", {"/?"}, 1);
  s.shell = "ver set 3 20";
  return s;
}

// The usage under DOSBox; under DOSBox-X a run into the service stage of
// its drive (as dosbox_x_port_known), the IDE channel in use.
Scenario with_cache(const char *name, Emulator emulator, std::vector<int> drives, std::vector<std::string> args,
                    std::string answers, int status, int writes) {
  Scenario s{name, emulator, std::move(drives), std::move(args), std::move(answers), status, "no-ide.toml"};
  s.setup = "cache";
  s.report = "cache: flushes 1, write-behind off 1, on 1; file writes with it on 2, off " + std::to_string(writes) +
             "; C: writes behind\r\n";
  return s;
}

const Scenario kResident[] = {
    resident("windows_enhanced_dosbox", "win386", {"/?"}, 1),
    resident("windows_standard_dosbox", "winstd", {"/?"}, 1),
    resident("windows_nt_dosbox", "winnt", {"/?"}, 1),
    old_dos(),
    with_cache("cache_dosbox", Emulator::dosbox, {}, {"/?"}, "", 0, 14),
    with_cache("cache_dosbox_x", Emulator::dosbox_x, {1}, {"1", "anydrive.bin"}, "y", 1, 14),
    // A cache that keeps writing behind: no transcript.
    resident("cache_writing_behind_dosbox", "stubborn", {"/?"}, 1),
    transcript_refused("transcript_is_the_image_dosbox", "EXAMPLE.BIN", {"example.bin"}),
    transcript_refused("transcript_is_service_bin_dosbox", "SERVICE.BIN", {"/?"}),
    transcript_refused("transcript_is_the_program_dosbox", "CDRWFLSH.EXE", {"/?"}),
    transcript_refused("transcript_not_created_dosbox", "NOWHERE\\RUN.TXT", {"/?"}),
    // A drive that is not ready: the program's own INT 24h handler fails the
    // call (DOS's would ask Abort, Retry, Fail?), its own line follows.
    resident("transcript_drive_not_ready_dosbox", "notready", {"/?"}, 1, "Q:\\RUN.TXT"),
};

std::vector<Scenario> every_scenario() {
  std::vector<Scenario> all(std::begin(kScenarios), std::end(kScenarios));
  all.insert(all.end(), std::begin(kRefusals), std::end(kRefusals));
  all.insert(all.end(), std::begin(kResident), std::end(kResident));
  return all;
}

bool uses_program(const Scenario &s) { return s.machine != nullptr; }

enum class Kind { program, layer_build, harness };
Kind kind_of(const Scenario &s) {
  return uses_program(s) ? Kind::program : !s.layer_build.empty() ? Kind::layer_build : Kind::harness;
}

fs::path work_of(const Scenario &s) { return fs::path(CDRW_DOS_WORK) / s.name; }

// DOS text files end their lines with CR LF.
std::string dos_lines(const std::string &text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

std::string command_tail(const Scenario &s) {
  std::string tail;
  for (const auto &a : s.args) tail += (tail.empty() ? "" : " ") + a;
  return tail;
}

// The harness program's description of the PC (masks, vectors) into a file.
std::string describe_pc(const char *file) {
  return std::string("SET CDRWFLASH_TRANSCRIPT=C:\\") + file + "\nC:\\FIXTURE.COM 0 pc\n";
}

// CDRWFLASH_TRANSCRIPT's value: a name on C:, or a path with its drive.
std::string transcript_path(const Scenario &s) {
  std::string name = s.transcript ? s.transcript : kTranscript;
  return name.find(':') == std::string::npos ? "C:\\" + name : name;
}

// Runs the program with its transcript on, between two descriptions of the
// PC, and turns DOS's exit status into a file (the emulators themselves end
// with 0); DONE.TXT comes last.
std::string batch_file(const Scenario &s) {
  std::string program = uses_program(s)                   ? kDosProgram
                        : kind_of(s) == Kind::layer_build ? kLayerBuild
                                                          : "C:\\FIXTURE.COM";
  auto describe = [&](const char *file) { return s.cpu ? std::string() : describe_pc(file); };
  std::string bat = std::string("@echo off\n") + (s.shell ? std::string(s.shell) + "\n" : "") +
                    (s.setup.empty() ? "" : "C:\\FIXTURE.COM 0 " + s.setup + "\n") + describe(kPcBefore) +
                    "SET CDRWFLASH_TRANSCRIPT=" + transcript_path(s) + "\n";
  if (uses_program(s) && s.rehearsal) bat += "SET CDRWFLASH_REHEARSAL=1\n";
  bat += program;
  if (!s.args.empty()) bat += " " + command_tail(s);
  if (!s.answers.empty() || s.input) bat += " < ANSWERS.TXT";
  if (s.cpu || s.stdout_transcript) bat += std::string(" > ") + kTranscript;
  bat += "\n";
  for (int n = 255; n >= 0; --n) bat += "if errorlevel " + std::to_string(n) + " goto s" + std::to_string(n) + "\n";
  for (int n = 255; n >= 0; --n)
    bat += ":s" + std::to_string(n) + "\necho " + std::to_string(n) + "> " + kStatus + "\ngoto done\n";
  bat += ":done\n" + describe(kPcAfter);
  if (!s.report.empty()) bat += std::string("SET CDRWFLASH_TRANSCRIPT=C:\\") + kReport + "\nC:\\FIXTURE.COM 0 report\n";
  bat += "echo done> DONE.TXT\n";
  return dos_lines(bat);
}

// Common to both emulators: an SVGA PC with no sound devices, or only the
// Sound Blaster a scenario asks for (no sound is played either way).
std::string quiet_pc(const Scenario &s) {
  return std::string(
             "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
             "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n") +
         (s.sound_blaster ? "[sblaster]\nsbtype=sb16\nsbbase=220\nirq=5\ndma=1\nhdma=5\n"
                          : "[sblaster]\nsbtype=none\n") +
         "[gus]\ngus=false\n[midi]\nmpu401=none\n[serial]\nserial1=dummy\n";
}

std::string dosbox_conf(const Scenario &s, const fs::path &c) {
  return quiet_pc(s) + "[cpu]\ncore=normal\ncputype=auto\ncycles=max\n" + "[autoexec]\nmount c \"" + c.string() +
         "\"\nc:\ncall RUN.BAT\nexit\n";
}

const char *kIdePositions[] = {"1m", "1s", "2m", "2s"};

std::string dosbox_x_conf(const Scenario &s) {
  std::string cpu = s.cpu ? s.cpu : "cputype=pentium\n";
  std::string conf = quiet_pc(s) + "[cpu]\ncore=normal\n" + cpu + "cycles=max\n" +
                     "[ide, primary]\nenable=true\n[ide, secondary]\nenable=true\n" + "[autoexec]\nmount c .\nc:\n";
  char letter = 'd';
  for (int position : s.drives)
    conf += std::string("imgmount ") + letter++ + " cd" + std::to_string(position) + ".iso -t iso -ide " +
            kIdePositions[position] + "\n";
  return conf + "call RUN.BAT\n";
}

bool have_dosbox() { return !support::find_in_path("dosbox").empty(); }
bool have_node() { return !support::find_in_path("node").empty(); }
bool have_emulators_package() { return fs::exists(fs::path(CDRW_DOS_NODE_MODULES) / "emulators" / "package.json"); }

// Whether a scenario can run here; `why` says what is missing when not.
bool runnable(const Scenario &s, std::string &why) {
  if (kind_of(s) != Kind::harness && !CDRW_HAVE_DOS_PROGRAM) {
    why = "the DOS program is not built here (it needs clang++ and ld.lld)";
    return false;
  }
  if (!CDRW_HAVE_DOS_FIXTURE) {
    why = "the tests' own DOS program is not built here (it needs clang and ld.lld)";
    return false;
  }
  if (s.emulator == Emulator::dosbox && !have_dosbox()) {
    why = "dosbox is not installed (Debian package dosbox)";
    return false;
  }
  if (s.emulator == Emulator::dosbox_x && !have_node()) {
    why = "node is not installed (Debian packages nodejs, npm)";
    return false;
  }
  return true;
}

// The folder the run mounts as C:, with everything the scenario needs.
bool prepare(const Scenario &s) {
  fs::path work = work_of(s), c = work / "c";
  fs::remove_all(work);
  fs::create_directories(c);
  if (uses_program(s)) {
    if (!fs::exists(CDRW_DOS_PROGRAM)) return false;
    fs::copy_file(CDRW_DOS_PROGRAM, c / kDosProgramName);
    fs::copy_file(CDRW_SERVICE_BIN, c / "service.bin");
    fs::copy_file(CDRW_EXAMPLE_BIN, c / "example.bin");
    // An image that fits any drive: its applicability id begins with four blanks.
    if (run({CDRW_IMAGE_TOOL, "make-image", "-o", "anydrive.bin", "--agid", "    A", "--seed", "3"}, c, {}) != 0)
      return false;
    // The same made as a drive's maker would: no identity record.
    write_file(c / "vendor.bin", support::vendor_firmware(5, "    A"));
    // anydrive.bin with one byte of its fifth bank changed.
    std::string damaged = read_file(c / "anydrive.bin");
    if (damaged.size() != support::kFirmwareBytes) return false;
    damaged[4 * 40960 + 1000] = static_cast<char>(damaged[4 * 40960 + 1000] + 1);
    write_file(c / "damaged.bin", damaged);
  }
  if (kind_of(s) == Kind::layer_build) {
    if (!fs::exists(CDRW_DOS_LAYER_BUILD)) return false;
    fs::copy_file(CDRW_DOS_LAYER_BUILD, c / kLayerBuildName);
  }
  fs::copy_file(CDRW_DOS_FIXTURE, c / "FIXTURE.COM");
  if (!s.answers.empty()) {
    write_file(c / "ANSWERS.TXT", dos_lines(s.answers));
    write_file(work / "answers.txt", s.answers);
  }
  if (s.input) write_file(c / "ANSWERS.TXT", *s.input);
  write_file(c / "RUN.BAT", batch_file(s));
  if (s.emulator == Emulator::dosbox) {
    write_file(work / "dosbox.conf", dosbox_conf(s, c));
    return true;
  }
  write_file(work / "dosbox.conf", dosbox_x_conf(s));
  // Each drive holds a small disc.
  fs::create_directories(work / "disc");
  write_file(work / "disc" / "README.TXT", "A disc for the DOS tests.\n");
  for (int position : s.drives) {
    std::string iso = (c / ("cd" + std::to_string(position) + ".iso")).string();
    if (run({"xorriso", "-as", "mkisofs", "-quiet", "-o", iso, "disc"}, work, {}, {}, {}, work / "xorriso.log") != 0)
      return false;
  }
  return true;
}

pid_t launch(const Scenario &s) {
  fs::path work = work_of(s);
  std::string seconds = std::to_string(kRunSeconds);
  if (s.emulator == Emulator::dosbox)
    // HOME: DOSBox keeps its own configuration there.
    return support::start({"timeout", "-k", "5", seconds, "dosbox", "-conf", "dosbox.conf"}, work,
                          {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", work.string()}},
                          work / "dosbox.log", {}, work / "dosbox.log");
  return support::start(
      {"timeout", "-k", "5", std::to_string(kRunSeconds + 10), "node", CDRW_DOS_RUNNER, work.string(), seconds}, work,
      {{"NODE_PATH", CDRW_DOS_NODE_MODULES}}, work / "node.log", {}, work / "node.log");
}

// DOSBox-X's build in the npm package sometimes aborts (a wasm RuntimeError,
// "null function") as a program ends on a processor other than its
// Pentium; about one run in five with a 386 without coprocessor. Such a run
// is made again, up to this many times in all; nothing else is.
constexpr int kCpuAttempts = 5;

bool emulator_aborted(const Scenario &s, int status) {
  if (!s.cpu || !WIFEXITED(status) || WEXITSTATUS(status) == 0) return false;
  return read_file(work_of(s) / "node.log").find("RuntimeError") != std::string::npos;
}

// The fixture: every run at once (or those whose name matches `only`, for a
// run by hand). Each run's folder gets its runner's exit status (code.txt)
// and its wall time in seconds (wall.txt).
int run_all(const std::string &only) {
  using Clock = std::chrono::steady_clock;
  struct Running {
    const Scenario *scenario;
    Clock::time_point started;
    int attempts = 1;
  };
  std::map<pid_t, Running> running;
  const auto begun = Clock::now();
  static const std::vector<Scenario> all = every_scenario();
  for (const Scenario &s : all) {
    std::string why;
    if (!runnable(s, why)) continue;
    if (!only.empty() && !std::regex_search(s.name, std::regex(only))) continue;
    bool prepared = false;
    try {
      prepared = prepare(s);
    } catch (const fs::filesystem_error &e) {
      std::fprintf(stderr, "%s: %s\n", s.name, e.what());
    }
    if (!prepared) {
      write_file(work_of(s) / "code.txt", "not prepared");
      continue;
    }
    pid_t pid = launch(s);
    if (pid > 0) running[pid] = {&s, Clock::now()};
  }
  while (!running.empty()) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) break;
    auto it = running.find(pid);
    if (it == running.end()) continue;
    Running r = it->second;
    running.erase(it);
    if (emulator_aborted(*r.scenario, status) && r.attempts < kCpuAttempts) {
      fs::remove_all(work_of(*r.scenario) / "out");
      pid_t again = launch(*r.scenario);
      if (again > 0) running[again] = {r.scenario, r.started, r.attempts + 1};
      continue;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - r.started).count();
    write_file(work_of(*r.scenario) / "code.txt", std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    write_file(work_of(*r.scenario) / "wall.txt", std::to_string(seconds));
    std::printf("%-28s %6.2f s%s\n", r.scenario->name, seconds,
                r.attempts > 1 ? (" (" + std::to_string(r.attempts) + " attempts)").c_str() : "");
  }
  std::printf("%-28s %6.2f s\n", "every run", std::chrono::duration<double>(Clock::now() - begun).count());
  return 0;
}

// Where the run left the files it made on C:.
fs::path made_files(const Scenario &s) { return work_of(s) / (s.emulator == Emulator::dosbox ? "c" : "out"); }

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

class DosRun : public testing::TestWithParam<Scenario> {
 protected:
  // Fails the test unless the fixture's run of the scenario ended by itself.
  void expect_run_ended() {
    const Scenario &s = GetParam();
    std::string code = read_file(work_of(s) / "code.txt");
    ASSERT_FALSE(code.empty()) << "the scenario did not run: was the fixture (test_dos --run-all) run first?";
    ASSERT_NE(code, "not prepared") << "its files could not be made";
    if (s.emulator == Emulator::dosbox_x) {
      ASSERT_TRUE(have_emulators_package())
          << "the npm package emulators is missing from " << CDRW_DOS_NODE_MODULES << " (see the build's npm ci step)";
    }
    ASSERT_EQ(code, "0") << "the emulator run failed or did not end within " << kRunSeconds << " s; see " << work_of(s)
                         << "; its transcript so far:\n"
                         << dos_transcript();
    if (s.cpu) return;
    std::string before = read_file(made_files(s) / kPcBefore);
    EXPECT_NE(before.find("masks "), std::string::npos) << "the PC was not described before the run";
    EXPECT_EQ(read_file(made_files(s) / kPcAfter), before) << "the run did not leave the PC as it found it";
  }
  std::string dos_status() { return trimmed(read_file(made_files(GetParam()) / kStatus)); }
  // expected/NAME.txt.
  std::string expected_transcript() {
    return read_file(fs::path(CDRW_DOS_DATA) / "expected" / (std::string(GetParam().name) + ".txt"));
  }
  std::string dos_transcript() { return read_file(made_files(GetParam()) / kTranscript); }
};

class DosScenario : public DosRun {};
class DosRefusal : public DosRun {};
class DosHarness : public DosRun {};
class DosLayer : public DosRun {};
class DosResident : public DosRun {};

TEST_P(DosScenario, SameTranscriptAndStatusAsTheSimulatedPc) {
  const Scenario &s = GetParam();
  std::string why;
  if (!runnable(s, why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(expect_run_ended());
  fs::path data = CDRW_DOS_DATA, work = work_of(s);
  std::string dos = normalise(dos_transcript(), kDosProgramName);

  std::vector<std::string> sim_cmd = {"timeout", "-k", "5", kSimSeconds, CDRW_SIM_PROGRAM};
  sim_cmd.insert(sim_cmd.end(), s.args.begin(), s.args.end());
  int sim_status =
      run(sim_cmd, work / "c",
          {{"CDRWFLASH_MACHINE", (data / "machines" / s.machine).string()},
           {"CDRWFLASH_SPEED", "max"},
           {"CDRWFLASH_TIME_LIMIT", "600"}},
          work / "sim.txt", s.answers.empty() ? fs::path() : work / "answers.txt", work / "sim-errors.txt");
  std::string sim = normalise(read_file(work / "sim.txt"), CDRW_SIM_PROGRAM);

  EXPECT_EQ(dos, read_file(data / "expected" / (std::string(s.name) + ".txt")))
      << "the transcript in the emulator (" << made_files(s) / kTranscript << ")";
  EXPECT_EQ(dos_status(), std::to_string(s.status)) << "the status in the emulator";
  EXPECT_EQ(sim, dos) << "the simulated PC differs from the emulator";
  EXPECT_EQ(sim_status, s.status) << "the simulated PC's status";
  EXPECT_EQ(read_file(work / "sim-errors.txt"), "") << "the simulated PC's standard error";
}

TEST_P(DosRefusal, TestFirmwareIsRefusedAndThePcLeftAsFound) {
  const Scenario &s = GetParam();
  std::string why;
  if (!runnable(s, why)) GTEST_SKIP() << why;
  // Masks and vectors before and after the run are compared here.
  ASSERT_NO_FATAL_FAILURE(expect_run_ended());
  EXPECT_EQ(normalise(dos_transcript(), kDosProgramName), expected_transcript());
  EXPECT_EQ(dos_status(), "1");
}

TEST_P(DosResident, RefusedOrCacheHeldAndGivenBack) {
  const Scenario &s = GetParam();
  std::string why;
  if (!runnable(s, why)) GTEST_SKIP() << why;
  // Masks and vectors before and after the run are compared here.
  ASSERT_NO_FATAL_FAILURE(expect_run_ended());
  EXPECT_EQ(normalise(dos_transcript(), kDosProgramName), expected_transcript());
  EXPECT_EQ(dos_status(), std::to_string(s.status));
  if (!s.report.empty()) {
    EXPECT_EQ(read_file(made_files(s) / kReport), s.report);
  }
  // A refused transcript leaves the file it named as it was.
  if (s.transcript && std::string(s.transcript) == "EXAMPLE.BIN") {
    EXPECT_EQ(read_file(made_files(s) / "example.bin"), read_file(CDRW_EXAMPLE_BIN));
  }
}

TEST_P(DosHarness, TailInputAndStatusComeThrough) {
  const Scenario &s = GetParam();
  std::string why;
  if (!runnable(s, why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(expect_run_ended());
  std::string written = dos_transcript();
  size_t eol = written.find("\r\n");
  ASSERT_NE(eol, std::string::npos) << written;
  // DOS may keep a blank before the tail and after it (where the redirection stood).
  std::string tail = written.substr(0, eol);
  tail.erase(0, tail.find_first_not_of(' '));
  EXPECT_EQ(trimmed(tail), command_tail(s));
  EXPECT_EQ(written.substr(eol + 2), s.writes);
  EXPECT_EQ(dos_status(), std::to_string(s.status));
}

TEST_P(DosLayer, WritesWhatItShouldAndLeavesThePcAsFound) {
  const Scenario &s = GetParam();
  std::string why;
  if (!runnable(s, why)) GTEST_SKIP() << why;
  // Masks and vectors before and after the run are compared here.
  ASSERT_NO_FATAL_FAILURE(expect_run_ended());
  if (s.layer_build == kExpectedTranscript)
    EXPECT_EQ(dos_transcript(), read_file(fs::path(CDRW_DOS_DATA) / "expected" / (std::string(s.name) + ".txt")));
  else
    EXPECT_TRUE(std::regex_match(dos_transcript(), std::regex(s.layer_build))) << dos_transcript();
  EXPECT_EQ(dos_status(), std::to_string(s.status));
}

std::vector<Scenario> scenarios(Kind kind) {
  std::vector<Scenario> out;
  for (const Scenario &s : kScenarios)
    if (kind_of(s) == kind) out.push_back(s);
  return out;
}

std::string name_of(const testing::TestParamInfo<Scenario> &param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Emulator, DosScenario, testing::ValuesIn(scenarios(Kind::program)), name_of);
INSTANTIATE_TEST_SUITE_P(Emulator, DosRefusal, testing::ValuesIn(kRefusals), name_of);
INSTANTIATE_TEST_SUITE_P(Emulator, DosHarness, testing::ValuesIn(scenarios(Kind::harness)), name_of);
INSTANTIATE_TEST_SUITE_P(Emulator, DosLayer, testing::ValuesIn(scenarios(Kind::layer_build)), name_of);
INSTANTIATE_TEST_SUITE_P(Emulator, DosResident, testing::ValuesIn(kResident), name_of);

}  // namespace

int main(int argc, char **argv) {
  if ((argc == 2 || argc == 3) && std::string(argv[1]) == "--run-all") return run_all(argc == 3 ? argv[2] : "");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
