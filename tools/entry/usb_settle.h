// When the boot stick's Linux entry may stop waiting for USB drives: every
// device on a USB port is enumerated and bound, and every USB mass storage
// interface has had its SCSI devices scanned. The kernel shows nothing of a
// device in sysfs before it is enumerated, so the hubs themselves are asked
// which of their ports have something on them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace entry {

// One hub port as GET_STATUS answers it: wPortStatus and wPortChange.
struct PortStatus {
  uint16_t status = 0;
  uint16_t change = 0;
};

// The hubs' own answers, by the hub's bus and device number.
class HubQuestions {
 public:
  virtual ~HubQuestions() = default;
  virtual std::optional<PortStatus> port(int bus, int device, int port, bool superspeed) = 0;
  // bPwrOn2PwrGood of the hub descriptor, in 2 ms units.
  virtual std::optional<int> power_on_to_good(int bus, int device, bool superspeed) = 0;
};

// USB 2.0 11.24.2.7 and USB 3.x 10.16.2.6.
constexpr uint16_t kPortConnection = 0x0001;
constexpr uint16_t kPortReset = 0x0010;
constexpr uint16_t kPortPower = 0x0100;
constexpr uint16_t kSuperSpeedPortPower = 0x0200;
constexpr uint16_t kChangeConnection = 0x0001;
constexpr uint16_t kChangeReset = 0x0010;
// A device signals its attach at most 100 ms after its port is powered
// (USB 2.0 7.1.7.3, TSIGATT).
constexpr int kAttachMs = 100;
// When a hub's descriptor cannot be read: the longest bPwrOn2PwrGood.
constexpr int kLongestPowerOnToGood = 255;

// Looks at a sysfs tree (`sysfs`, usually /sys) each time `pending` is called
// and keeps what it must remember between looks: when each hub was first
// seen with its driver, and how many SCSI devices each USB storage host had.
class UsbSettle {
 public:
  UsbSettle(std::string sysfs, HubQuestions &hubs) : sysfs_(std::move(sysfs)), hubs_(hubs) {}
  // What is still to come at `now_ms`, in words, or empty when nothing is.
  std::string pending(int64_t now_ms);

 private:
  std::string hub_pending(const std::string &name, const std::vector<std::string> &listed, int64_t now_ms);
  std::string storage_pending(const std::string &interface, const std::string &driver);

  std::string sysfs_;
  HubQuestions &hubs_;
  std::map<std::string, int64_t> hub_bound_at_;
  std::map<std::string, int> power_good_;
  std::map<std::string, int> luns_;
};

// Waits until `settle` has nothing pending for `quiet_ms` on end, polling
// every `poll_ms`, or until `limit_ms` have passed. Returns whether it
// settled. `clock` and `sleep` are the caller's (the tests' are virtual);
// `report` is told each new reason, when given.
template <class Clock, class Sleep, class Report>
bool wait_settled(UsbSettle &settle, Clock clock, Sleep sleep, Report report, int64_t limit_ms, int poll_ms = 25,
                  int quiet_ms = 25) {
  int64_t start = clock();
  std::optional<int64_t> quiet_since;
  std::string last;
  for (;;) {
    int64_t now = clock();
    std::string why = settle.pending(now);
    if (why != last) report(now - start, why);
    last = why;
    if (!why.empty()) {
      quiet_since.reset();
    } else if (!quiet_since) {
      quiet_since = now;
    } else if (now - *quiet_since >= quiet_ms) {
      return true;
    }
    if (now - start >= limit_ms) return false;
    sleep(poll_ms);
  }
}

}  // namespace entry
