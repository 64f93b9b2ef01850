/* The hubs' answers through usbfs (/dev/bus/usb/BBB/DDD): class requests a
 * hub answers for anyone, as lsusb -v asks them. */
#ifndef USBFS_HUBS_H
#define USBFS_HUBS_H

#include "usb_settle.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { USBFS_NODES = 32 };

/* The hubs' nodes, each opened once and kept open. */
struct usbfs_hubs {
  char dev[64];
  struct {
    int bus, device, fd;
  } node[USBFS_NODES];
  int count;
};

/* Questions to the hubs under `dev` (usually /dev), `hubs` their state. */
struct usb_hub_questions usbfs_hub_questions(struct usbfs_hubs *hubs, const char *dev);
void usbfs_hubs_close(struct usbfs_hubs *hubs);

#ifdef __cplusplus
}
#endif

#endif
