/*
 * Decides from sysfs and the hubs' own answers whether USB enumeration still has something to
 * come, and names the first reason found. pending walks the listed devices and hands bound hubs to
 * hub_pending and bound storage interfaces to storage_pending. An empty string from either means
 * nothing is outstanding there. Bind times, power-on delays and SCSI device counts are kept in the
 * object between looks, so the same object must be asked repeatedly for the answer to become
 * empty.
 */
#include "usb_settle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace entry {

namespace {

// A folder that cannot be opened gives the same empty list as an empty one. The sorting matters:
// hub_pending does a binary search in the device list made here.
std::vector<std::string> entries_of(const std::string &folder) {
  std::vector<std::string> names;
  DIR *dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// A sysfs attribute's first line, or nothing when it is not there.
std::optional<std::string> attribute(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[256];
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got < 0) return std::nullopt;
  std::string line(text, static_cast<size_t>(got));
  // Without a newline find returns npos, and substr then keeps the whole text.
  return line.substr(0, line.find('\n'));
}

// The whole line must be a decimal number, though strtol skips leading blanks. "480" gives 480,
// while "1.5" stops at the point and gives `otherwise`.
int number(const std::string &path, int otherwise) {
  auto text = attribute(path);
  if (!text || text->empty()) return otherwise;
  char *end = nullptr;
  long value = strtol(text->c_str(), &end, 10);
  return *end == '\0' ? static_cast<int>(value) : otherwise;
}

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The name of the driver bound to a device, or empty.
std::string driver_of(const std::string &folder) {
  char target[512];
  ssize_t got = readlink((folder + "/driver").c_str(), target, sizeof target - 1);
  if (got <= 0) return {};
  std::string link(target, static_cast<size_t>(got));
  // A link ending in "/drivers/usb-storage" gives "usb-storage". With no slash, npos + 1 wraps to
  // 0 and the whole link is kept.
  return link.substr(link.rfind('/') + 1);
}

bool starts_with(const std::string &text, const std::string &start) { return text.rfind(start, 0) == 0; }

// "2:0:0:0": a SCSI device (host, channel, target, LUN).
bool is_scsi_device(const std::string &name) {
  int colons = 0;
  for (char c : name) {
    if (c == ':') {
      ++colons;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  // "2:0:0:0" passes; "target2:0:0" already fails at its first letter.
  return colons == 3;
}

// Compared as text with bInterfaceClass, so the leading zero counts.
constexpr const char *kHubClass = "09";
constexpr const char *kMassStorageClass = "08";
constexpr int kCdDvdType = 5;

}  // namespace

std::string UsbSettle::pending(int64_t now_ms) {
  // Every device is looked at, though the first reason is all that is
  // told: each hub's power-up time runs from when it was first seen bound.
  std::string first;
  // Keeps only the first reason, but its argument is evaluated every time, so hub_pending and
  // storage_pending still update their records after a reason is found.
  auto note = [&](std::string why) {
    if (first.empty()) first = std::move(why);
  };
  const std::string devices = sysfs_ + "/bus/usb/devices/";
  const std::vector<std::string> names = entries_of(devices);
  for (const std::string &name : names) {
    if (name.find(':') != std::string::npos) continue;  // an interface: seen under its device
    const std::string device = devices + name;
    // The generic driver is bound before its probe runs: the configuration
    // is set, then the interfaces are made and their drivers bound, one by
    // one. A device that may not be configured never will be.
    if (driver_of(device).empty()) {
      note(name + ": being enumerated");
      continue;
    }
    if (attribute(device + "/bConfigurationValue").value_or("").empty()) {
      // A missing `authorized` file counts as authorized, so the device stays pending. Only an
      // explicit "0" lets it be passed over.
      if (attribute(device + "/authorized").value_or("1") != "0") note(name + ": being configured");
      continue;
    }
    int interfaces = 0;
    for (const std::string &interface : entries_of(device)) {
      if (interface.find(':') == std::string::npos) continue;
      ++interfaces;
      const std::string folder = device + "/" + interface;
      std::string driver = driver_of(folder);
      std::string kind = attribute(folder + "/bInterfaceClass").value_or("");
      if (kind == kHubClass) {
        note(driver.empty() ? interface + ": hub driver not yet bound" : hub_pending(name, names, now_ms));
      } else if (driver == "usb-storage" || driver == "uas") {
        note(storage_pending(folder, interface));
      } else if (driver.empty() && kind == kMassStorageClass) {
        note(interface + ": storage driver not yet bound");
      }
    }
    // With bNumInterfaces at 2 and one interface folder present, the device is still pending. An
    // unreadable count falls back to 0 and holds nothing up.
    if (interfaces < number(device + "/bNumInterfaces", 0)) note(name + ": interfaces being made");
  }
  return first;
}

std::string UsbSettle::hub_pending(const std::string &name, const std::vector<std::string> &listed, int64_t now_ms) {
  const std::string device = sysfs_ + "/bus/usb/devices/" + name;
  int bus = number(device + "/busnum", -1);
  int address = number(device + "/devnum", -1);
  // Without a readable maxchild there are no ports to ask about, and only the power-up wait
  // applies.
  int ports = number(device + "/maxchild", 0);
  bool superspeed = number(device + "/speed", 0) >= 5000;
  bool root = starts_with(name, "usb");
  // emplace leaves an existing entry alone, so later looks measure from the first `now_ms` and not
  // from their own.
  auto first_bound = hub_bound_at_.emplace(name, now_ms).first->second;
  // The hub driver powers the ports when it binds; a device on one shows
  // itself once the power is good and its attach time has passed.
  auto [asked, fresh] = power_good_.try_emplace(name, kLongestPowerOnToGood);
  // Asked once for each hub name; the longest time stands in when there is no answer, and is
  // remembered too.
  if (fresh) asked->second = hubs_.power_on_to_good(bus, address, superspeed).value_or(kLongestPowerOnToGood);
  int power_good = asked->second;
  // power_good counts units of 2 ms: a value of 50 adds 100 ms to kAttachMs.
  if (now_ms - first_bound < 2 * power_good + kAttachMs) return name + ": ports powering up";
  for (int port = 1; port <= ports; ++port) {
    // Port 3 of root hub "usb2" has child "2-3"; port 1 of hub "2-3" has child "2-3.1".
    std::string child = root ? name.substr(3) + "-" + std::to_string(port) : name + "." + std::to_string(port);
    std::string port_name = name + "-port" + std::to_string(port);
    std::string where = name + " port " + std::to_string(port);
    auto state = hubs_.port(bus, address, port, superspeed);
    if (!state) return where + ": no answer";
    bool disabled = false;
    for (const std::string &interface : entries_of(device))
      if (interface.find(':') != std::string::npos &&
          attribute(device + "/" + interface + "/" + port_name + "/disable").value_or("0") == "1")
        disabled = true;
    // Must come before the power test, or a port switched off through sysfs would be waited for as
    // not powered.
    if (disabled) continue;
    uint16_t power = superspeed ? kSuperSpeedPortPower : kPortPower;
    if (!(state->status & power)) return where + ": not powered";
    if (state->status & kPortReset) return where + ": in reset";
    // Tested before the connection bit, so a port whose device has just come or gone is pending
    // even if it now reads as empty.
    if (state->change & (kChangeConnection | kChangeReset)) return where + ": change not yet handled";
    if (!(state->status & kPortConnection)) continue;
    if (!exists(sysfs_ + "/bus/usb/devices/" + child)) return where + ": device not yet enumerated";
    // Enumerated since the devices were listed: not yet looked at.
    if (!std::binary_search(listed.begin(), listed.end(), child)) return child + ": just enumerated";
  }
  return {};
}

// Waits for each SCSI host under the interface to show its devices with their nodes, and for the
// device count to repeat from one look to the next.
std::string UsbSettle::storage_pending(const std::string &folder, const std::string &interface) {
  bool host_seen = false;
  for (const std::string &host : entries_of(folder)) {
    if (!starts_with(host, "host")) continue;
    host_seen = true;
    int luns = 0;
    for (const std::string &target : entries_of(folder + "/" + host)) {
      if (!starts_with(target, "target")) continue;
      for (const std::string &lun : entries_of(folder + "/" + host + "/" + target)) {
        if (!is_scsi_device(lun)) continue;
        std::string scsi = folder + "/" + host + "/" + target + "/" + lun;
        if (!exists(scsi + "/scsi_generic")) return interface + ": " + lun + " has no SCSI generic node yet";
        // Only a CD/DVD type device is held back for its block node; other types need just the
        // generic one.
        if (number(scsi + "/type", -1) == kCdDvdType && !exists(scsi + "/block"))
          return interface + ": " + lun + " has no block node yet";
        ++luns;
      }
    }
    if (luns == 0) return interface + ": " + host + " not yet scanned";
    auto [seen, fresh] = luns_.try_emplace(folder + "/" + host, luns);
    // Counts of 1, 2 and 2 on successive looks are pending, pending and done: a first or changed
    // count is stored and needs a further look to confirm it.
    if (fresh || seen->second != luns) {
      seen->second = luns;
      return interface + ": " + host + " still scanning";
    }
  }
  return host_seen ? std::string() : interface + ": no SCSI host yet";
}

}  // namespace entry
