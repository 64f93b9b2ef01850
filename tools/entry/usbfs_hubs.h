// The hubs' answers through usbfs (/dev/bus/usb/BBB/DDD): class requests a
// hub answers for anyone, as lsusb -v asks them.
#pragma once

#include "usb_settle.h"

namespace entry {

class UsbfsHubs : public HubQuestions {
 public:
  explicit UsbfsHubs(std::string dev) : dev_(std::move(dev)) {}
  std::optional<PortStatus> port(int bus, int device, int port, bool superspeed) override;
  std::optional<int> power_on_to_good(int bus, int device, bool superspeed) override;

 private:
  bool ask(int bus, int device, uint8_t request_type, uint8_t request, uint16_t value, uint16_t index, uint8_t *data,
           uint16_t length);
  std::string dev_;
};

}  // namespace entry
