// usb-settled [-v] SECONDS: the boot stick's Linux entry's wait for USB
// drives. Exits 0 once every device on a USB port is enumerated and every
// USB mass storage interface's SCSI devices are scanned (with their SCSI
// generic nodes), 1 when SECONDS pass first, 2 on a wrong command line.
// With -v it says on standard error what it is waiting for, as that changes.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "usb_settle.h"
#include "usbfs_hubs.h"

namespace {

int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleep_ms(int ms) {
  timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

}  // namespace

int main(int argc, char **argv) {
  bool verbose = argc == 3 && strcmp(argv[1], "-v") == 0;
  const char *seconds = argv[argc - 1];
  char *end = nullptr;
  long limit = argc == 2 || verbose ? strtol(seconds, &end, 10) : -1;
  if (limit < 0 || end == seconds || *end != '\0') {
    fprintf(stderr, "usage: usb-settled [-v] SECONDS\n");
    return 2;
  }
  entry::UsbfsHubs hubs("/dev");
  entry::UsbSettle settle("/sys", hubs);
  auto report = [&](int64_t at, const std::string &why) {
    if (verbose) fprintf(stderr, "usb-settled %5.2f s: %s\n", at / 1000.0, why.empty() ? "nothing" : why.c_str());
  };
  return entry::wait_settled(settle, now_ms, sleep_ms, report, limit * 1000) ? 0 : 1;
}
