/*
 * Gives each test a temporary folder, runs the flashing program there against a described machine,
 * and reads the outcome back from its transcript and trace. A Workspace must exist first, because
 * the runs and the files they leave use names relative to the current folder. The program then
 * runs either inside this process on a TestPc or through the shell as a child, and both ways fill
 * a RunResult. The search and matching helpers work on that result's text alone, so they serve
 * both kinds of run.
 */
#include "faults/fault_run.h"

#include "faults/fault_cases.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "build_config.h"
#include "platform/entry.h"
#include "platform/host/clock.h"

#ifndef CDRW_BUILD_DIR
#error "CDRW_BUILD_DIR must name the build folder"
#endif

namespace fs = std::filesystem;

namespace faults {

namespace {

std::string build_file(const std::string &name) { return std::string(CDRW_BUILD_DIR) + "/" + name; }

// Takes exactly four hex digits in either case and needs no terminator: "2B0f" builds up as 2, 2B,
// 2B0, 2B0F.
uint16_t hex_sum(const char *digits) {
  uint16_t value = 0;
  for (int i = 0; i < 4; ++i) {
    char c = digits[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
    value = static_cast<uint16_t>(value * 16 + d);
  }
  return value;
}

// strtod stops at the first character that cannot belong to a number, so the time must open the
// line; a line without one gives 0.
double stamp_of(const std::string &line) { return std::strtod(line.c_str(), nullptr); }

// A final newline adds no empty entry, so the last element is the last line of text; blank lines
// in between are kept.
std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

Workspace::Workspace() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/cdrw-faults-XXXXXX";
  char *made = ::mkdtemp(pattern);
  if (!made) throw std::runtime_error("no temporary folder");
  path_ = made;
  // The current folder belongs to the whole process: it is noted before the change so that the
  // destructor can go back, and nested workspaces must end in reverse order.
  previous_ = fs::current_path().string();
  fs::copy_file(build_file("service.bin"), path_ + "/service.bin");
  fs::current_path(path_);
}

Workspace::~Workspace() {
  // The error_code overloads report failures without throwing from a destructor. The process
  // leaves the folder before it is removed.
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

std::string Workspace::example(const std::string &name) { return copy_in("example.bin", name); }

std::string Workspace::recovery(const std::string &name) { return copy_in("recovery.bin", name); }

// Returns the bare name, which works as a program argument while the workspace is the current
// folder; callers put path() in front when they need a full path.
std::string Workspace::copy_in(const std::string &built, const std::string &name) {
  fs::copy_file(build_file(built), path_ + "/" + name, fs::copy_options::overwrite_existing);
  return name;
}

std::string Workspace::any_drive_image(const std::string &name) {
  // The shell splits this line, so the quotes keep paths whole and hold the blanks of the id
  // together as one argument. The paths themselves must contain no single quote.
  std::string command = "'" + build_file("cdrw-image") +
                        "' make-image --seed 7 --role N --revision 1.20 --agid '     ' -o '" + path_ + "/" + name +
                        "' >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cdrw-image make-image failed");
  return name;
}

std::string Workspace::spoiled(const std::string &from, const std::string &name, int bank) {
  fs::copy_file(path_ + "/" + from, path_ + "/" + name, fs::copy_options::overwrite_existing);
  std::fstream file(path_ + "/" + name, std::ios::in | std::ios::out | std::ios::binary);
  // Banks are 40960 bytes apart, so bank 4 is changed at 163840 + 1000 = 164840. Reading moves the
  // file position, hence the second seek before the write. Adding 1 always gives a different byte,
  // since FF wraps to 00.
  file.seekg(40960L * bank + 1000);
  char c = 0;
  file.get(c);
  file.seekp(40960L * bank + 1000);
  file.put(static_cast<char>(c + 1));
  return name;
}

void Workspace::spoil_service() {
  // The spoiled copy needs a name of its own, as a file cannot be copied onto itself; the rename
  // then puts it in place of service.bin.
  spoiled("service.bin", "service.bin.tmp", 2);
  fs::rename(path_ + "/service.bin.tmp", path_ + "/service.bin");
}

std::string default_pc_with(const std::string &fault_toml, const std::string &drive_keys, const std::string &pc_toml) {
  std::string text;
  if (!pc_toml.empty()) text += "[pc]\n" + pc_toml + "\n";
  // Order matters in TOML: `drive_keys` must come before the fault tables, or they would become
  // keys of the last fault. Each [[drive.fault]] attaches to the latest [[drive]], here the one at
  // position 1.
  text += "[[drive]]\nposition = 0\ntype = \"ata\"\n\n[[drive]]\nposition = 1\n" + drive_keys + "\n" + fault_toml;
  return text;
}

RunResult run_program(support::TestPc &pc, const std::vector<std::string> &args) {
  std::vector<std::string> argv{build_file("cdrwflash")};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r;
  r.status = pc.run(cdrwflash_main, argv);
  r.output = pc.output();
  r.lines = split_lines(r.output);
  r.trace = pc.trace();
  r.errors = pc.errors();
  r.end_seconds = static_cast<double>(pc.clock().now()) / host::kSecond;
  // The sum comes from the build's constant, not from the workspace's service.bin, so spoiling
  // that file does not move the expectation.
  r.expected_service_sum = hex_sum(CDRW_CHKSUM0);
  return r;
}

RunResult run_subprocess(const std::string &machine_toml, const std::vector<std::string> &args,
                         const std::string &program, const std::string &environment, const std::string &input) {
  {
    // The inner block closes the stream, so the machine file is fully written before the child
    // starts.
    std::ofstream machine("subprocess-machine.toml");
    machine << machine_toml;
  }
  // A rehearsal: the pass-through program takes the build's test firmware
  // (`environment` may set CDRWFLASH_REHEARSAL= to see it refused).
  std::string command =
      "CDRWFLASH_MACHINE=subprocess-machine.toml CDRWFLASH_TRACE=subprocess-trace.txt "
      "CDRWFLASH_SPEED=max CDRWFLASH_REHEARSAL=1 " +
      environment + " '" + build_file(program) + "'";
  for (const std::string &a : args) command += " '" + a + "'";
  command += " <'" + input + "' >subprocess-out.txt 2>subprocess-err.txt";
  RunResult r;
  int raw = std::system(command.c_str());
  // A shell that did not exit normally, or could not be started, gives -1, which no exit status
  // can equal.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto slurp = [](const char *name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  r.output = slurp("subprocess-out.txt");
  r.lines = split_lines(r.output);
  r.trace = slurp("subprocess-trace.txt");
  r.errors = slurp("subprocess-err.txt");
  // The Linux program's line, or the Windows program's (its standard error
  // is a text stream: CR LF).
  for (const char *told : {"cdrwflash-sg: CDRWFLASH_REHEARSAL on: test firmware is taken on an emulator.\n",
                           "cdrwflash: CDRWFLASH_REHEARSAL on: test firmware is taken on an emulator.\r\n"}) {
    std::string line = told;
    // Only a match at the very start counts. The line is taken out so that `errors` is empty again
    // after a run with nothing else to report.
    if (r.errors.rfind(line, 0) == 0) {
      r.errors.erase(0, line.size());
      r.rehearsal_told = true;
    }
  }
  r.expected_service_sum = hex_sum(CDRW_CHKSUM0);
  return r;
}

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
  // again. `from` must not be empty.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::optional<std::string> with_packet_ordinal(const FailingUpgrade &upgrade, const std::string &image) {
  if (upgrade.packet_of.empty()) return upgrade.fault;
  // A trial run without the fault, but with the same drive keys, shows which PACKET command
  // carries the wanted packet. If it is the seventh, @PACKET@ becomes 7; if the packet never
  // appears, there is no fault to build.
  RunResult first = run_subprocess(default_pc_with("", upgrade.drive_keys), {image});
  int ordinal = packet_ordinal_before(first.trace, 1, upgrade.packet_of);
  if (ordinal == 0) return std::nullopt;
  return replace_all(upgrade.fault, "@PACKET@", std::to_string(ordinal));
}

std::optional<double> trace_time(const std::string &trace, const std::string &text) {
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) return stamp_of(line);
  return std::nullopt;
}

// An empty `text` is found in every line and so returns the whole trace.
std::vector<std::string> trace_lines(const std::string &trace, const std::string &text) {
  std::vector<std::string> found;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

int packet_ordinal_before(const std::string &trace, int position, const std::string &text) {
  const std::string packet_command = "dev" + std::to_string(position) + " command A0";
  int count = 0;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    // Counting comes before the text test, so the PACKET command that announced the packet is
    // included: three such commands and then the text give 3.
    if (line.find(packet_command) != std::string::npos) ++count;
    if (line.find(text) != std::string::npos) return count;
  }
  return 0;
}

bool tail_matches(const std::vector<std::string> &lines, const std::vector<std::string> &tail) {
  if (tail.size() > lines.size()) return false;
  size_t first = lines.size() - tail.size();
  for (size_t i = 0; i < tail.size(); ++i) {
    const std::string &want = tail[i];
    const std::string &got = lines[first + i];
    // Only the first star is a wildcard; a later one must match literally.
    size_t star = want.find('*');
    if (star == std::string::npos) {
      if (got != want) return false;
      continue;
    }
    const std::string head = want.substr(0, star), rest = want.substr(star + 1);
    // The length test keeps head and rest from overlapping, so "ab*ba" does not match "aba", and
    // keeps the subtraction below from wrapping.
    if (got.size() < head.size() + rest.size() || got.compare(0, head.size(), head) != 0 ||
        got.compare(got.size() - rest.size(), rest.size(), rest) != 0)
      return false;
  }
  return true;
}

std::string show_tail(const std::vector<std::string> &lines, size_t count) {
  std::string text;
  size_t first = lines.size() > count ? lines.size() - count : 0;
  // The bars make blanks at the end of a line visible.
  for (size_t i = first; i < lines.size(); ++i) text += "  |" + lines[i] + "|\n";
  return text;
}

void expect_promises_kept(const RunResult &run, uint16_t image_sum) {
  EXPECT_EQ(run.errors, "") << "the simulated PC was not left as found";
  // Every last bank went out with the sum its stage expects: service, then
  // new firmware, for each drive in turn.
  int last_banks = 0;
  for (const std::string &line : trace_lines(run.trace, " packet 55 00 2B ")) {
    unsigned b[12];
    // The lines were selected by a text that starts with " packet ", so strstr finds it; 8 is its
    // length.
    const char *at = std::strstr(line.c_str(), " packet ") + 8;
    if (std::sscanf(at, "%x %x %x %x %x %x %x %x %x %x %x %x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7],
                    &b[8], &b[9], &b[10], &b[11]) != 12)
      continue;
    // Byte 6 is the bank number. Other banks are passed over before the counter moves, so it
    // counts last banks only, and a run that stopped earlier has nothing to compare.
    if (b[6] != 0xFF) continue;
    // The sum travels high byte first: 12 and 34 give 1234 hex.
    uint16_t sent = static_cast<uint16_t>(b[9] << 8 | b[10]);
    uint16_t expected = (last_banks++ % 2 == 0) ? run.expected_service_sum : image_sum;
    EXPECT_EQ(sent, expected) << "a last bank followed a checksum mismatch: " << line;
  }
}

std::string file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

uint16_t trailer_sum(const std::string &image_path) {
  std::ifstream file(image_path, std::ios::binary);
  char digits[4] = {'0', '0', '0', '0'};
  file.read(digits, 4);
  return hex_sum(digits);
}

}  // namespace faults
