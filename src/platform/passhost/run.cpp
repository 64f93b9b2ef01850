#include "platform/passhost/run.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/entry.h"
#include "platform/rehearsal/test_firmware.h"

namespace passhost {

int run_program(host::Host &host, const char *name, int argc, char *argv[]) {
  // A user of a Linux or Windows shell asks for the usage that way too.
  static char dos_help[] = "/?";
  std::vector<char *> given(argv, argv + argc);
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) given[1] = dos_help;
  host::ProgramArguments args(argc, given.data());

  const char *rehearsal_switch = std::getenv("CDRWFLASH_REHEARSAL");
  bool rehearsing = rehearsal_switch && std::strcmp(rehearsal_switch, "1") == 0;
  // Left in an environment passed on (sudo -E), it must not go unseen.
  if (rehearsing) std::cerr << name << ": CDRWFLASH_REHEARSAL on: test firmware is taken on an emulator.\n";
  rehearsal::set_program(args.values()[0], rehearsing);
  int status = host.run(cdrwflash_main, args.count(), args.values(), std::cerr);
  rehearsal::set_program(nullptr, false);
  return status;
}

}  // namespace passhost
