/*
 * Joins the host console, the signal handling and the drives into one run. ProgramHost registers
 * its Interruption for the platform's command functions, and its two callbacks either end the run
 * by throwing ProgramExit or tell the operator. run_program sets the global drives and rehearsal
 * state, calls the entry and takes both back.
 */
#include "platform/sg/program.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/entry.h"
#include "platform/host/console.h"
#include "platform/rehearsal/test_firmware.h"

namespace sg {

ProgramHost::ProgramHost(const host::Settings &settings)
    : host::Host(settings),
      interruption_(
          [](int signal) {
            host::say_on_screen(std::string("Interrupted (") + signal_name(signal) +
                                "): the run ends before any firmware was sent.");
            throw host::ProgramExit{1};
          },
          [this](int signal) {
            tell(std::string("cdrwflash-sg: ") + signal_name(signal) +
                 " held: a firmware download is under way and must not stop half-way; the run ends on its own.");
          }) {
  // Registered in the body, once the member is fully built; the destructor's body clears the
  // pointer before the member is destroyed.
  set_interruption(&interruption_);
}

ProgramHost::~ProgramHost() { set_interruption(nullptr); }

void ProgramHost::tell(const std::string &line) {
  if (!console().aside(line)) std::cerr << line << std::endl;
}

bool ProgramHost::admit(const char *path, int handle) { return rehearsal::admit_file(path, handle) == 1; }

int run_program(host::Host &host, Drives &drives, int argc, char *argv[]) {
  // A Linux user asks for the usage the Linux way too.
  static char dos_help[] = "/?";
  // A copy, so that replacing the help switch leaves the caller's argv untouched.
  std::vector<char *> given(argv, argv + argc);
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) given[1] = dos_help;
  host::ProgramArguments args(argc, given.data());

  const char *rehearsal_switch = std::getenv("CDRWFLASH_REHEARSAL");
  // Only exactly "1" counts; "yes" or "01" leaves it off.
  bool rehearsing = rehearsal_switch && std::strcmp(rehearsal_switch, "1") == 0;
  // Left in an environment passed on (sudo -E), it must not go unseen.
  if (rehearsing) std::cerr << "cdrwflash-sg: CDRWFLASH_REHEARSAL on: test firmware is taken on an emulator.\n";
  rehearsal::set_program(args.values()[0], rehearsing);
  set_drives(&drives);
  int status = host.run(cdrwflash_main, args.count(), args.values(), std::cerr);
  rehearsal::set_program(nullptr, false);
  // Let go while the drives are still registered; the pointer is cleared last.
  drives.release();
  set_drives(nullptr);
  return status;
}

}  // namespace sg
