/* usb-settled [-v] SECONDS: the boot stick's Linux entry's wait for USB
 * drives. Exits 0 once every device on a USB port is enumerated and every
 * USB mass storage interface's SCSI devices are scanned (with their SCSI
 * generic nodes), 1 when SECONDS pass first, 2 on a wrong command line.
 * With -v it says on standard error what it is waiting for, as that
 * changes. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "usb_settle.h"
#include "usbfs_hubs.h"

#define POLL_MS 25

static int64_t now_ms(void *context) {
  (void)context;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void sleep_ms(void *context, int ms) {
  (void)context;
  struct timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

static void report(void *context, int64_t at_ms, const char *why) {
  (void)context;
  fprintf(stderr, "usb-settled %5.2f s: %s\n", (double)at_ms / 1000.0, why[0] ? why : "nothing");
}

int main(int argc, char **argv) {
  int verbose = argc == 3 && strcmp(argv[1], "-v") == 0;
  const char *seconds = argv[argc - 1];
  char *end = NULL;
  long limit = argc == 2 || verbose ? strtol(seconds, &end, 10) : -1;
  if (limit < 0 || end == seconds || *end != '\0') {
    fprintf(stderr, "usage: usb-settled [-v] SECONDS\n");
    return 2;
  }
  static struct usbfs_hubs hubs;
  static struct usb_settle settle;
  if (!usb_settle_start(&settle, "/sys", usbfs_hub_questions(&hubs, "/dev"))) return 2;
  struct usb_settle_clock clock = {now_ms, sleep_ms, verbose ? report : NULL, NULL};
  int settled = usb_wait_settled(&settle, clock, limit * 1000, POLL_MS, POLL_MS);
  usbfs_hubs_close(&hubs);
  return settled ? 0 : 1;
}
