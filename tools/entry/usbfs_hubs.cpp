/*
 * Puts class requests to hubs through their usbfs nodes and decodes the replies. port and
 * power_on_to_good build the request, and ask sends it over a descriptor kept in nodes_ by bus and
 * device number. The destructor closes what is still open.
 */
#include "usbfs_hubs.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace entry {

namespace {

constexpr uint8_t kToHostClassDevice = 0xA0;
// The low bits name the recipient: 0 is the hub itself, 3 is a port, whose number then goes in
// wIndex.
constexpr uint8_t kToHostClassOther = 0xA3;  // a hub's port
constexpr uint8_t kGetStatus = 0x00;
constexpr uint8_t kGetDescriptor = 0x06;
constexpr uint16_t kHubDescriptor = 0x29;
constexpr uint16_t kSuperSpeedHubDescriptor = 0x2A;
constexpr unsigned kTimeoutMs = 1000;

}  // namespace

// Returns the number of bytes received, or a negative value on failure. `data` must have room for
// `length` bytes.
int UsbfsHubs::ask(int bus, int device, uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                   uint8_t *data, uint16_t length) {
  usbdevfs_ctrltransfer transfer{};
  transfer.bRequestType = request_type;
  transfer.bRequest = request;
  transfer.wValue = value;
  transfer.wIndex = index;
  transfer.wLength = length;
  transfer.timeout = kTimeoutMs;
  transfer.data = data;
  // A node kept open from an earlier question may be of a device gone since
  // (ENODEV): it is opened again once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // An entry of -1 means not open, so a node that failed to open is tried again at the next
    // question.
    auto [open_node, fresh] = nodes_.try_emplace({bus, device}, -1);
    if (open_node->second < 0) {
      char path[64];
      // Bus 1, device 4 gives "/bus/usb/001/004".
      snprintf(path, sizeof path, "/bus/usb/%03d/%03d", bus, device);
      open_node->second = open((dev_ + path).c_str(), O_RDWR | O_CLOEXEC);
      if (open_node->second < 0) return -1;
    }
    int got = ioctl(open_node->second, USBDEVFS_CONTROL, &transfer);
    if (got >= 0 || errno != ENODEV) return got;
    close(open_node->second);
    // Marks the entry closed so that the next attempt reopens it and the destructor does not close
    // the number twice.
    open_node->second = -1;
  }
  return -1;
}

UsbfsHubs::~UsbfsHubs() {
  for (auto &[hub, fd] : nodes_)
    if (fd >= 0) close(fd);
}

std::optional<PortStatus> UsbfsHubs::port(int bus, int device, int port, bool) {
  uint8_t answer[4] = {};
  if (ask(bus, device, kToHostClassOther, kGetStatus, 0, static_cast<uint16_t>(port), answer, sizeof answer) !=
      sizeof answer)
    return std::nullopt;
  // Both words arrive low byte first: bytes 03 01 make status 0x0103.
  return PortStatus{static_cast<uint16_t>(answer[0] | answer[1] << 8),
                    static_cast<uint16_t>(answer[2] | answer[3] << 8)};
}

std::optional<int> UsbfsHubs::power_on_to_good(int bus, int device, bool superspeed) {
  // Both descriptors have bPwrOn2PwrGood at offset 5.
  uint8_t answer[7] = {};
  uint16_t kind = superspeed ? kSuperSpeedHubDescriptor : kHubDescriptor;
  // The descriptor type belongs in the high byte of wValue: 0x29 is sent as 0x2900.
  if (!ask(bus, device, kToHostClassDevice, kGetDescriptor, static_cast<uint16_t>(kind << 8), 0, answer, sizeof answer))
    return std::nullopt;
  return answer[5];
}

}  // namespace entry
