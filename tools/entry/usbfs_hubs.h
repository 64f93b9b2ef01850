// The hubs' answers through usbfs (/dev/bus/usb/BBB/DDD): class requests a
// hub answers for anyone, as lsusb -v asks them.
#pragma once

#include <map>
#include <utility>

#include "usb_settle.h"

namespace entry {

class UsbfsHubs : public HubQuestions {
 public:
  explicit UsbfsHubs(std::string dev) : dev_(std::move(dev)) {}
  ~UsbfsHubs() override;
  UsbfsHubs(const UsbfsHubs &) = delete;
  UsbfsHubs &operator=(const UsbfsHubs &) = delete;
  std::optional<PortStatus> port(int bus, int device, int port, bool superspeed) override;
  std::optional<int> power_on_to_good(int bus, int device, bool superspeed) override;

 private:
  // The bytes the hub answered, or -1.
  int ask(int bus, int device, uint8_t request_type, uint8_t request, uint16_t value, uint16_t index, uint8_t *data,
          uint16_t length);
  std::string dev_;
  std::map<std::pair<int, int>, int> nodes_;  // open nodes by bus and device number
};

}  // namespace entry
