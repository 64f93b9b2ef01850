#include "platform/win/program.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/entry.h"
#include "platform/host/console.h"
#include "platform/rehearsal/test_firmware.h"

namespace win {

ProgramHost::ProgramHost(const host::Settings &settings)
    : host::Host(settings),
      interruption_(
          [](const char *event) {
            host::say_on_screen(std::string("Interrupted (") + event + "): the run ends before any firmware was sent.");
            throw host::ProgramExit{1};
          },
          [this](const char *event) {
            note(std::string("cdrwflash: ") + event +
                 " held: a firmware download is under way and must not stop half-way; the run ends on its own.");
          }) {
  set_interruption(&interruption_);
}

ProgramHost::~ProgramHost() { set_interruption(nullptr); }

bool ProgramHost::admit(const char *path, int handle) { return rehearsal::admit_file(path, handle) == 1; }

void ProgramHost::note(const std::string &line) {
  if (!console().aside(line)) std::cerr << line << std::endl;
}

int run_program(host::Host &host, Drives &drives, int argc, char *argv[]) {
  host::ProgramArguments args(argc, argv);

  const char *rehearsal_switch = std::getenv("CDRWFLASH_REHEARSAL");
  rehearsal::set_program(args.values()[0], rehearsal_switch && std::strcmp(rehearsal_switch, "1") == 0);
  set_drives(&drives);
  int status = host.run(cdrwflash_main, args.count(), args.values(), std::cerr);
  rehearsal::set_program(nullptr, false);
  drives.release();
  set_drives(nullptr);
  return status;
}

}  // namespace win
