// The pass-through program's run: the system's entry on a host console with
// the drives at the four positions.
#pragma once
#include <string>

#include "platform/host/host.h"
#include "platform/sg/drives.h"
#include "platform/sg/interruption.h"

namespace sg {

// The program's host: the simulated PC's console without its hardware, and
// the signals that would end the run (Ctrl-C, kill, a closed terminal):
// before the first bank they end it with one line and status 1, the drives
// let go and the terminal restored; from the first bank on they are held,
// and the operator is told once beside the screen, which stays as the
// other targets draw it.
class ProgramHost : public host::Host {
 public:
  explicit ProgramHost(const host::Settings &settings);
  ~ProgramHost() override;

  void after_call() override { interruption_.check(); }
  // Test firmware only in a rehearsal (CDRWFLASH_REHEARSAL=1).
  bool admit(const char *path, int handle) override;
  // A line for the operator beside the screen, else on standard error.
  void tell(const std::string &line);

 private:
  Interruption interruption_;
};

// Runs the program (argv[0] its own full path, so the default image inside
// it is found) and returns its exit status.
int run_program(host::Host &host, Drives &drives, int argc, char *argv[]);

}  // namespace sg
