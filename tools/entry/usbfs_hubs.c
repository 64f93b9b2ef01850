#include "usbfs_hubs.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

/* Linux's struct usbdevfs_ctrltransfer and USBDEVFS_CONTROL
 * (linux/usbdevice_fs.h, which musl's headers do not carry). */
struct usbfs_control {
  uint8_t request_type;
  uint8_t request;
  uint16_t value;
  uint16_t index;
  uint16_t length;
  uint32_t timeout_ms;
  void *data;
};
#define USBFS_CONTROL _IOWR('U', 0, struct usbfs_control)

#define TO_HOST_CLASS_DEVICE 0xA0
#define TO_HOST_CLASS_OTHER 0xA3 /* a hub's port */
#define GET_STATUS 0x00
#define GET_DESCRIPTOR 0x06
#define HUB_DESCRIPTOR 0x29
#define SUPERSPEED_HUB_DESCRIPTOR 0x2A
#define TIMEOUT_MS 1000

/* The node of the hub, opened the first time; -1 when it cannot be. */
static int node_of(struct usbfs_hubs *hubs, int bus, int device) {
  for (int i = 0; i < hubs->count; ++i)
    if (hubs->node[i].bus == bus && hubs->node[i].device == device) {
      if (hubs->node[i].fd >= 0) return hubs->node[i].fd;
      char path[128];
      int length = snprintf(path, sizeof path, "%s/bus/usb/%03d/%03d", hubs->dev, bus, device);
      hubs->node[i].fd = length > 0 && length < (int)sizeof path ? open(path, O_RDWR | O_CLOEXEC) : -1;
      return hubs->node[i].fd;
    }
  if (hubs->count == USBFS_NODES) return -1;
  hubs->node[hubs->count].bus = bus;
  hubs->node[hubs->count].device = device;
  hubs->node[hubs->count].fd = -1;
  ++hubs->count;
  return node_of(hubs, bus, device);
}

/* The bytes the hub answered, or -1. A node kept open from an earlier
 * question may be of a device gone since (ENODEV): it is opened again once. */
static int ask(struct usbfs_hubs *hubs, int bus, int device, uint8_t request_type, uint8_t request, uint16_t value,
               uint16_t index, uint8_t *data, uint16_t length) {
  struct usbfs_control control = {request_type, request, value, index, length, TIMEOUT_MS, data};
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = node_of(hubs, bus, device);
    if (fd < 0) return -1;
    int got = ioctl(fd, USBFS_CONTROL, &control);
    if (got >= 0 || errno != ENODEV) return got;
    for (int i = 0; i < hubs->count; ++i)
      if (hubs->node[i].fd == fd) hubs->node[i].fd = -1;
    close(fd);
  }
  return -1;
}

static int port(void *context, int bus, int device, int port, int superspeed, struct usb_port_status *answer) {
  (void)superspeed;
  uint8_t bytes[4] = {0};
  if (ask(context, bus, device, TO_HOST_CLASS_OTHER, GET_STATUS, 0, (uint16_t)port, bytes, sizeof bytes) !=
      (int)sizeof bytes)
    return 0;
  answer->status = (uint16_t)(bytes[0] | bytes[1] << 8);
  answer->change = (uint16_t)(bytes[2] | bytes[3] << 8);
  return 1;
}

static int power_on_to_good(void *context, int bus, int device, int superspeed) {
  /* Both descriptors have bPwrOn2PwrGood at offset 5. A SuperSpeed root hub
   * answers only a request for the whole of its 12 bytes. */
  uint8_t bytes[12] = {0};
  uint16_t kind = superspeed ? SUPERSPEED_HUB_DESCRIPTOR : HUB_DESCRIPTOR;
  if (ask(context, bus, device, TO_HOST_CLASS_DEVICE, GET_DESCRIPTOR, (uint16_t)(kind << 8), 0, bytes, sizeof bytes) <
      6)
    return -1;
  return bytes[5];
}

struct usb_hub_questions usbfs_hub_questions(struct usbfs_hubs *hubs, const char *dev) {
  memset(hubs, 0, sizeof *hubs);
  if (strlen(dev) < sizeof hubs->dev) strcpy(hubs->dev, dev);
  struct usb_hub_questions questions = {port, power_on_to_good, hubs};
  return questions;
}

void usbfs_hubs_close(struct usbfs_hubs *hubs) {
  for (int i = 0; i < hubs->count; ++i)
    if (hubs->node[i].fd >= 0) close(hubs->node[i].fd);
  hubs->count = 0;
}
