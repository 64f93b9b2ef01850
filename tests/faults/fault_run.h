// Runs of the whole program on a simulated PC with faults, and the promises
// every such run must keep whatever the fault: the run ends, the PC is left
// as found, and no last bank follows a checksum the program found wrong.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/support.h"

namespace faults {

// A folder of its own for a test's run, holding service.bin and the images,
// made the current folder (the program reads service.bin from there).
class Workspace {
 public:
  Workspace();
  ~Workspace();
  Workspace(const Workspace &) = delete;
  Workspace &operator=(const Workspace &) = delete;

  const std::string &path() const { return path_; }
  // The build's example image, copied in as `name`.
  std::string example(const std::string &name = "example.bin");
  // An image that fits every drive (applicability id of four blanks).
  std::string any_drive_image(const std::string &name = "any.bin");
  // The build's recovery.bin, copied in.
  std::string recovery(const std::string &name = "recovery.bin");
  // A copy of `from` with one byte of bank `bank` changed: its trailer no
  // longer matches.
  std::string spoiled(const std::string &from, const std::string &name, int bank);
  // A service.bin whose bytes no longer match the build's checksum.
  void spoil_service();

 private:
  std::string copy_in(const std::string &built, const std::string &name);

  std::string path_;
  std::string previous_;
};

// The default PC (a hard disk on primary master, the CD-R/RW drive on primary
// slave) with `fault_toml` (any number of [[drive.fault]] tables) given to
// the drive, and `pc_toml` lines for the [pc] table.
std::string default_pc_with(const std::string &fault_toml, const std::string &drive_keys = "",
                            const std::string &pc_toml = "");

// The drive key of a drive that reports UNIT ATTENTION after each restart.
inline constexpr char kUnitAttention[] = "unit_attention = \"after_restart\"\n";

struct RunResult {
  int status = -1;
  std::string output;
  std::vector<std::string> lines;  // the transcript's lines
  std::string trace;
  std::string errors;  // standard error: left-as-found differences
  // The pass-through program's line that the rehearsal switch is on, taken
  // out of `errors`.
  bool rehearsal_told = false;
  double end_seconds = 0;  // virtual time at the end of the run
  uint16_t expected_service_sum = 0;
};

// Runs cdrwflash on `pc` with `args` after the program name. The system's
// globals live for one run: a test runs the program in-process once.
RunResult run_program(support::TestPc &pc, const std::vector<std::string> &args);
// Runs the built cdrwflash (or `program`, another build product on the same
// machine file) as a program of its own on `machine_toml`, in the current
// folder, with `environment` ("NAME=value ..." words) added and standard
// input from `input`; only the status, transcript and trace are filled in.
// The run is a rehearsal (CDRWFLASH_REHEARSAL=1) unless `environment` says
// otherwise.
RunResult run_subprocess(const std::string &machine_toml, const std::vector<std::string> &args,
                         const std::string &program = "cdrwflash", const std::string &environment = "",
                         const std::string &input = "/dev/null");

// The time stamp (virtual seconds) of the first trace line holding `text`.
std::optional<double> trace_time(const std::string &trace, const std::string &text);
// Trace lines holding `text`.
std::vector<std::string> trace_lines(const std::string &trace, const std::string &text);
// The n-th (1-based) PACKET command the drive at `position` got before the
// first trace line holding `text`; 0 when there is no such line.
int packet_ordinal_before(const std::string &trace, int position, const std::string &text);

// Expected transcript lines; one '*' in a line stands for any text.
bool tail_matches(const std::vector<std::string> &lines, const std::vector<std::string> &tail);
std::string show_tail(const std::vector<std::string> &lines, size_t count);

// The promises of every run: the PC left as found (masks and vectors), and
// every last bank (0xFF) sent with the checksum the stage expects, so none
// followed a mismatch. `image_sum` is the new firmware's expected sum.
void expect_promises_kept(const RunResult &run, uint16_t image_sum);

// A file's bytes, to show the run left the image files as they were.
std::string file_bytes(const std::string &path);

// The expected checksum in the trailer digits of an image file.
uint16_t trailer_sum(const std::string &image_path);

}  // namespace faults
