#include "usb_settle.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define HUB_CLASS "09"
#define MASS_STORAGE_CLASS "08"
#define CD_DVD_TYPE 5

/* What one look has found: the first reason, once there is one. */
struct look {
  char *why;
  size_t size;
  int pending;
};

static void note(struct look *look, const char *format, ...) {
  if (look->pending) return;
  look->pending = 1;
  va_list args;
  va_start(args, format);
  vsnprintf(look->why, look->size, format, args);
  va_end(args);
}

/* A folder's entries that `keep` takes, in name order. More than fit, or a
 * name too long, and the look cannot be trusted: `overflow` says so. */
enum { NAMES = 128 };
struct names {
  char name[NAMES][USB_SETTLE_NAME];
  int count;
  int overflow;
};

/* A path made as snprintf makes it; "" if it would not fit (the names are
 * short enough that it always does). */
static void path_of(char *out, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int length = vsnprintf(out, USB_SETTLE_PATH, format, args);
  va_end(args);
  if (length < 0 || length >= USB_SETTLE_PATH) out[0] = '\0';
}

static int by_name(const void *a, const void *b) { return strcmp((const char *)a, (const char *)b); }

static void list(const char *folder, int (*keep)(const char *), struct names *out) {
  out->count = 0;
  out->overflow = 0;
  DIR *dir = opendir(folder);
  if (!dir) return;
  struct dirent *entry;
  while ((entry = readdir(dir)) != NULL) {
    if (entry->d_name[0] == '.' || !keep(entry->d_name)) continue;
    if (out->count == NAMES || strlen(entry->d_name) >= USB_SETTLE_NAME) {
      out->overflow = 1;
      continue;
    }
    strcpy(out->name[out->count++], entry->d_name);
  }
  closedir(dir);
  qsort(out->name, (size_t)out->count, USB_SETTLE_NAME, by_name);
}

static int listed(const struct names *names, const char *name) {
  return bsearch(name, names->name, (size_t)names->count, USB_SETTLE_NAME, by_name) != NULL;
}

static int is_device(const char *name) { return strchr(name, ':') == NULL; }
static int is_interface(const char *name) { return strchr(name, ':') != NULL; }
static int is_host(const char *name) { return strncmp(name, "host", 4) == 0; }
static int is_target(const char *name) { return strncmp(name, "target", 6) == 0; }

/* "2:0:0:0": a SCSI device (host, channel, target, LUN). */
static int is_scsi_device(const char *name) {
  int colons = 0;
  for (const char *c = name; *c; ++c) {
    if (*c == ':') {
      ++colons;
    } else if (*c < '0' || *c > '9') {
      return 0;
    }
  }
  return colons == 3;
}

/* A sysfs attribute's first line in `text` (1), or 0 when it is not there. */
static int attribute(const char *path, char *text, size_t size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t got = read(fd, text, size - 1);
  close(fd);
  if (got < 0) return 0;
  text[got] = '\0';
  text[strcspn(text, "\n")] = '\0';
  return 1;
}

static int attribute_is(const char *path, const char *value) {
  char text[64];
  return attribute(path, text, sizeof text) && strcmp(text, value) == 0;
}

static int number(const char *path, int otherwise) {
  char text[64];
  if (!attribute(path, text, sizeof text) || text[0] == '\0') return otherwise;
  char *end = NULL;
  long value = strtol(text, &end, 10);
  return *end == '\0' ? (int)value : otherwise;
}

static int exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

/* The name of the driver bound to a device, or "". */
static void driver_of(const char *folder, char *name, size_t size) {
  char link[USB_SETTLE_PATH], target[USB_SETTLE_PATH];
  path_of(link, "%s/driver", folder);
  ssize_t got = readlink(link, target, sizeof target - 1);
  name[0] = '\0';
  if (got <= 0) return;
  target[got] = '\0';
  const char *last = strrchr(target, '/');
  const char *base = last ? last + 1 : target;
  if (strlen(base) < size) strcpy(name, base);
}

int usb_settle_start(struct usb_settle *settle, const char *sysfs, struct usb_hub_questions hubs) {
  memset(settle, 0, sizeof *settle);
  if (strlen(sysfs) >= sizeof settle->sysfs) return 0;
  strcpy(settle->sysfs, sysfs);
  settle->hubs = hubs;
  return 1;
}

/* The hub's entry, made when it is first seen bound; -1 when the table
 * is full. */
static int hub_entry(struct usb_settle *settle, const char *name, int64_t now_ms, int bus, int address,
                     int superspeed) {
  for (int i = 0; i < settle->hub_count; ++i)
    if (strcmp(settle->hub[i].name, name) == 0) return i;
  if (settle->hub_count == USB_SETTLE_HUBS) return -1;
  int i = settle->hub_count++;
  strcpy(settle->hub[i].name, name); /* a listed name: shorter than USB_SETTLE_NAME */
  settle->hub[i].bound_at = now_ms;
  int asked = settle->hubs.power_on_to_good(settle->hubs.context, bus, address, superspeed);
  settle->hub[i].power_on_to_good = asked >= 0 ? asked : USB_LONGEST_POWER_ON_TO_GOOD;
  return i;
}

static void hub_pending(struct usb_settle *settle, struct look *look, const char *device, const char *name,
                        const struct names *devices, const struct names *interfaces, int64_t now_ms) {
  char path[USB_SETTLE_PATH];
  path_of(path, "%s/busnum", device);
  int bus = number(path, -1);
  path_of(path, "%s/devnum", device);
  int address = number(path, -1);
  path_of(path, "%s/maxchild", device);
  int ports = number(path, 0);
  path_of(path, "%s/speed", device);
  int superspeed = number(path, 0) >= 5000;
  int root = strncmp(name, "usb", 3) == 0;
  int hub = hub_entry(settle, name, now_ms, bus, address, superspeed);
  if (hub < 0) {
    note(look, "%s: more hubs than this wait keeps", name);
    return;
  }
  /* The hub driver powers the ports when it binds; a device on one shows
   * itself once the power is good and its attach time has passed. */
  if (now_ms - settle->hub[hub].bound_at < 2 * settle->hub[hub].power_on_to_good + USB_ATTACH_MS) {
    note(look, "%s: ports powering up", name);
    return;
  }
  for (int port = 1; port <= ports; ++port) {
    char child[USB_SETTLE_PATH];
    if (root) {
      path_of(child, "%s-%d", name + 3, port);
    } else {
      path_of(child, "%s.%d", name, port);
    }
    int disabled = 0;
    for (int i = 0; i < interfaces->count; ++i) {
      path_of(path, "%s/%s/%s-port%d/disable", device, interfaces->name[i], name, port);
      disabled = disabled || attribute_is(path, "1");
    }
    if (disabled) continue;
    struct usb_port_status state;
    if (!settle->hubs.port(settle->hubs.context, bus, address, port, superspeed, &state)) {
      note(look, "%s port %d: no answer", name, port);
      return;
    }
    uint16_t power = superspeed ? USB_SUPERSPEED_PORT_POWER : USB_PORT_POWER;
    if (!(state.status & power)) {
      note(look, "%s port %d: not powered", name, port);
    } else if (state.status & USB_PORT_RESET) {
      note(look, "%s port %d: in reset", name, port);
    } else if (state.change & (USB_CHANGE_CONNECTION | USB_CHANGE_RESET)) {
      note(look, "%s port %d: change not yet handled", name, port);
    } else if (state.status & USB_PORT_CONNECTION) {
      path_of(path, "%s/bus/usb/devices/%s", settle->sysfs, child);
      if (!exists(path)) {
        note(look, "%s port %d: device not yet enumerated", name, port);
      } else if (!listed(devices, child)) {
        /* Enumerated since the devices were listed: not yet looked at. */
        note(look, "%s: just enumerated", child);
      }
    }
    if (look->pending) return;
  }
}

static int *host_luns(struct usb_settle *settle, const char *path) {
  for (int i = 0; i < settle->host_count; ++i)
    if (strcmp(settle->host[i].path, path) == 0) return &settle->host[i].luns;
  if (settle->host_count == USB_SETTLE_HOSTS) return NULL;
  int i = settle->host_count++;
  strcpy(settle->host[i].path, path);
  settle->host[i].luns = -1;
  return &settle->host[i].luns;
}

static void storage_pending(struct usb_settle *settle, struct look *look, const char *folder, const char *interface) {
  static struct names hosts, targets, luns;
  char host[USB_SETTLE_PATH], target[USB_SETTLE_PATH], scsi[USB_SETTLE_PATH], path[USB_SETTLE_PATH];
  list(folder, is_host, &hosts);
  if (hosts.count == 0) note(look, "%s: no SCSI host yet", interface);
  if (hosts.overflow) note(look, "%s: more SCSI hosts than this wait keeps", interface);
  for (int h = 0; h < hosts.count; ++h) {
    path_of(host, "%s/%s", folder, hosts.name[h]);
    list(host, is_target, &targets);
    if (targets.overflow) note(look, "%s: more SCSI targets than this wait keeps", interface);
    int found = 0;
    for (int t = 0; t < targets.count; ++t) {
      path_of(target, "%s/%s", host, targets.name[t]);
      list(target, is_scsi_device, &luns);
      for (int l = 0; l < luns.count; ++l) {
        path_of(scsi, "%s/%s", target, luns.name[l]);
        path_of(path, "%s/scsi_generic", scsi);
        if (!exists(path)) note(look, "%s: %s has no SCSI generic node yet", interface, luns.name[l]);
        path_of(path, "%s/type", scsi);
        int cd_dvd = number(path, -1) == CD_DVD_TYPE;
        path_of(path, "%s/block", scsi);
        if (cd_dvd && !exists(path)) note(look, "%s: %s has no block node yet", interface, luns.name[l]);
        ++found;
      }
      if (luns.overflow) note(look, "%s: more SCSI devices than this wait keeps", interface);
    }
    if (found == 0) note(look, "%s: %s not yet scanned", interface, hosts.name[h]);
    int *seen = host_luns(settle, host);
    if (!seen) {
      note(look, "%s: more SCSI hosts than this wait keeps", interface);
    } else if (*seen != found) {
      *seen = found;
      note(look, "%s: %s still scanning", interface, hosts.name[h]);
    }
  }
}

int usb_settle_pending(struct usb_settle *settle, int64_t now_ms, char *why, size_t size) {
  /* Every device is looked at, though the first reason is all that is
   * told: each hub's power-up time runs from when it was first seen bound. */
  static struct names devices, interfaces;
  struct look look = {why, size, 0};
  char root[USB_SETTLE_PATH], device[USB_SETTLE_PATH], folder[USB_SETTLE_PATH], path[USB_SETTLE_PATH];
  char driver[USB_SETTLE_NAME], kind[16];
  why[0] = '\0';
  path_of(root, "%s/bus/usb/devices", settle->sysfs);
  list(root, is_device, &devices);
  if (devices.overflow) note(&look, "more USB devices than this wait keeps");
  for (int d = 0; d < devices.count; ++d) {
    const char *name = devices.name[d];
    path_of(device, "%s/%s", root, name);
    /* The generic driver is bound before its probe runs: the configuration
     * is set, then the interfaces are made and their drivers bound, one by
     * one. A device that may not be configured never will be. */
    driver_of(device, driver, sizeof driver);
    if (driver[0] == '\0') {
      note(&look, "%s: being enumerated", name);
      continue;
    }
    path_of(path, "%s/bConfigurationValue", device);
    if (attribute_is(path, "")) {
      path_of(path, "%s/authorized", device);
      if (!attribute_is(path, "0")) note(&look, "%s: being configured", name);
      continue;
    }
    list(device, is_interface, &interfaces);
    if (interfaces.overflow) note(&look, "%s: more interfaces than this wait keeps", name);
    for (int i = 0; i < interfaces.count; ++i) {
      path_of(folder, "%s/%s", device, interfaces.name[i]);
      driver_of(folder, driver, sizeof driver);
      path_of(path, "%s/bInterfaceClass", folder);
      if (!attribute(path, kind, sizeof kind)) kind[0] = '\0';
      if (strcmp(kind, HUB_CLASS) == 0) {
        if (driver[0] == '\0') {
          note(&look, "%s: hub driver not yet bound", interfaces.name[i]);
        } else {
          hub_pending(settle, &look, device, name, &devices, &interfaces, now_ms);
        }
      } else if (strcmp(driver, "usb-storage") == 0 || strcmp(driver, "uas") == 0) {
        storage_pending(settle, &look, folder, interfaces.name[i]);
      } else if (driver[0] == '\0' && strcmp(kind, MASS_STORAGE_CLASS) == 0) {
        note(&look, "%s: storage driver not yet bound", interfaces.name[i]);
      }
    }
    path_of(path, "%s/bNumInterfaces", device);
    if (interfaces.count < number(path, 0)) note(&look, "%s: interfaces being made", name);
  }
  return look.pending;
}

int usb_wait_settled(struct usb_settle *settle, struct usb_settle_clock clock, int64_t limit_ms, int poll_ms,
                     int quiet_ms) {
  int64_t start = clock.now_ms(clock.context);
  int quiet = 0;
  int64_t quiet_since = 0;
  char why[256], last[256] = "";
  for (;;) {
    int64_t now = clock.now_ms(clock.context);
    int pending = usb_settle_pending(settle, now, why, sizeof why);
    if (strcmp(why, last) != 0 && clock.report) clock.report(clock.context, now - start, why);
    strcpy(last, why);
    if (pending) {
      quiet = 0;
    } else if (!quiet) {
      quiet = 1;
      quiet_since = now;
    } else if (now - quiet_since >= quiet_ms) {
      return 1;
    }
    if (now - start >= limit_ms) return 0;
    clock.sleep_ms(clock.context, poll_ms);
  }
}
