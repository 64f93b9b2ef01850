#include "platform/win/program.h"

#include <iostream>

#include "platform/host/console.h"
#include "platform/passhost/run.h"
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
  set_drives(&drives);
  int status = passhost::run_program(host, "cdrwflash", argc, argv);
  drives.release();
  set_drives(nullptr);
  return status;
}

}  // namespace win
