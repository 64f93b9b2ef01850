/* When the boot stick's Linux entry may stop waiting for USB drives: every
 * device on a USB port is enumerated and configured, and every USB mass
 * storage interface has had its SCSI devices scanned. The kernel shows
 * nothing of a device in sysfs before it is enumerated, so the hubs
 * themselves are asked which of their ports have something on them.
 * C with fixed tables, so that the program is a few kilobytes linked
 * statically with musl: the PC's firmware reads the initramfs over USB. */
#ifndef USB_SETTLE_H
#define USB_SETTLE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One hub port as GET_STATUS answers it: wPortStatus and wPortChange. */
struct usb_port_status {
  uint16_t status;
  uint16_t change;
};

/* The hubs' own answers, by the hub's bus and device number. */
struct usb_hub_questions {
  /* 1 and the port's status, or 0 when the hub did not answer. */
  int (*port)(void *context, int bus, int device, int port, int superspeed, struct usb_port_status *answer);
  /* bPwrOn2PwrGood of the hub descriptor, in 2 ms units, or -1. */
  int (*power_on_to_good)(void *context, int bus, int device, int superspeed);
  void *context;
};

/* USB 2.0 11.24.2.7 and USB 3.x 10.16.2.6. */
#define USB_PORT_CONNECTION 0x0001
#define USB_PORT_RESET 0x0010
#define USB_PORT_POWER 0x0100
#define USB_SUPERSPEED_PORT_POWER 0x0200
#define USB_CHANGE_CONNECTION 0x0001
#define USB_CHANGE_RESET 0x0010
/* A device signals its attach at most 100 ms after its port is powered
 * (USB 2.0 7.1.7.3, TSIGATT). */
#define USB_ATTACH_MS 100
/* When a hub's descriptor cannot be read: the longest bPwrOn2PwrGood. */
#define USB_LONGEST_POWER_ON_TO_GOOD 255

/* A path holds the sysfs root, bus/usb/devices/ and four names, and a file. */
enum { USB_SETTLE_HUBS = 32, USB_SETTLE_HOSTS = 32, USB_SETTLE_NAME = 64, USB_SETTLE_PATH = 512 };

/* What the looks at sysfs remember from one to the next: when each hub was
 * first seen with its driver (and its power-on time), and how many SCSI
 * devices each USB storage host had. */
struct usb_settle {
  char sysfs[128];
  struct usb_hub_questions hubs;
  struct {
    char name[USB_SETTLE_NAME];
    int64_t bound_at;
    int power_on_to_good;
  } hub[USB_SETTLE_HUBS];
  int hub_count;
  struct {
    char path[USB_SETTLE_PATH];
    int luns;
  } host[USB_SETTLE_HOSTS];
  int host_count;
};

/* 1, or 0 when `sysfs` is too long a path. */
int usb_settle_start(struct usb_settle *settle, const char *sysfs, struct usb_hub_questions hubs);

/* Looks at the sysfs tree: 1 when something is still to come at `now_ms`,
 * the first thing found said in `why`; 0 when nothing is. */
int usb_settle_pending(struct usb_settle *settle, int64_t now_ms, char *why, size_t size);

/* The caller's clock and sleep (the tests' are virtual), and whom to tell
 * each new reason (may be null). */
struct usb_settle_clock {
  int64_t (*now_ms)(void *context);
  void (*sleep_ms)(void *context, int ms);
  void (*report)(void *context, int64_t at_ms, const char *why);
  void *context;
};

/* Looks every `poll_ms` until two looks `quiet_ms` or more apart, and all
 * between them, find nothing pending (1), or until `limit_ms` have passed
 * (0). */
int usb_wait_settled(struct usb_settle *settle, struct usb_settle_clock clock, int64_t limit_ms, int poll_ms,
                     int quiet_ms);

#ifdef __cplusplus
}
#endif

#endif
