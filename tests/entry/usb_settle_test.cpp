#include "usb_settle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "support/test_folder.h"

namespace fs = std::filesystem;
using PortStatus = usb_port_status;

namespace {

// Hubs whose ports say what the test sets; `before_port` runs before each
// answer.
class FakeHubs {
 public:
  std::map<std::tuple<int, int, int>, PortStatus> ports;
  std::optional<int> power_good = 10;
  std::function<void()> before_port;
  usb_hub_questions questions() { return {port_of, power_of, this}; }

 private:
  static int port_of(void *context, int bus, int device, int port, int superspeed, usb_port_status *answer) {
    auto *hubs = static_cast<FakeHubs *>(context);
    if (hubs->before_port) hubs->before_port();
    auto found = hubs->ports.find({bus, device, port});
    *answer = found != hubs->ports.end()
                  ? found->second
                  : PortStatus{static_cast<uint16_t>(superspeed ? USB_SUPERSPEED_PORT_POWER : USB_PORT_POWER), 0};
    return 1;
  }
  static int power_of(void *context, int, int, int) {
    return static_cast<FakeHubs *>(context)->power_good.value_or(-1);
  }
};

// The wait's state over a sysfs tree, asked in words.
class Settle {
 public:
  Settle(const fs::path &sysfs, FakeHubs &hubs) {
    EXPECT_EQ(usb_settle_start(&state_, sysfs.c_str(), hubs.questions()), 1);
  }
  std::string pending(int64_t now_ms) {
    char why[256];
    usb_settle_pending(&state_, now_ms, why, sizeof why);
    return why;
  }
  usb_settle *state() { return &state_; }

 private:
  usb_settle state_;
};

constexpr uint16_t kPowered = USB_PORT_POWER;
constexpr uint16_t kConnected = USB_PORT_POWER | USB_PORT_CONNECTION;

// A made-up /sys: USB devices, their interfaces and drivers, and the SCSI
// devices below a storage interface.
class UsbSettleTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(devices()); }

  fs::path devices() const { return root_ / "bus/usb/devices"; }
  static void write(const fs::path &file, const std::string &text) { std::ofstream(file) << text << "\n"; }
  static void bind(const fs::path &folder, const std::string &driver) {
    fs::create_directory_symlink("../../bus/usb/drivers/" + driver, folder / "driver");
  }
  fs::path device(const std::string &name, int bus, int address, const std::string &speed = "480", bool bound = true) {
    fs::path folder = devices() / name;
    fs::create_directories(folder);
    write(folder / "busnum", std::to_string(bus));
    write(folder / "devnum", std::to_string(address));
    write(folder / "speed", speed);
    write(folder / "bConfigurationValue", "1");
    if (bound) bind(folder, "usb");
    return folder;
  }
  fs::path interface(const fs::path &device_folder, const std::string &name, const std::string &kind,
                     const std::string &driver) {
    fs::path folder = device_folder / name;
    fs::create_directories(folder);
    write(folder / "bInterfaceClass", kind);
    if (!driver.empty()) bind(folder, driver);
    return folder;
  }
  fs::path hub(const std::string &name, int bus, int address, int ports, const std::string &speed = "480") {
    fs::path folder = device(name, bus, address, speed);
    write(folder / "maxchild", std::to_string(ports));
    std::string interface_name = name.rfind("usb", 0) == 0 ? name.substr(3) + "-0:1.0" : name + ":1.0";
    interface(folder, interface_name, "09", "hub");
    return folder;
  }
  // A storage interface with a host and, for each type given, a LUN with
  // its SCSI generic node (and a block node for a CD/DVD drive).
  fs::path storage(const std::string &name, int bus, int address, const std::vector<int> &types,
                   const std::string &driver = "usb-storage") {
    fs::path folder = interface(device(name, bus, address), name + ":1.0", "08", driver);
    fs::path target = folder / "host2/target2:0:0";
    fs::create_directories(target);
    for (size_t lun = 0; lun < types.size(); ++lun) {
      fs::path scsi = target / ("2:0:0:" + std::to_string(lun));
      fs::create_directories(scsi / "scsi_generic/sg1");
      if (types[lun] == 5) fs::create_directories(scsi / "block/sr0");
      write(scsi / "type", std::to_string(types[lun]));
    }
    return folder;
  }
  // What is pending at `at` ms, once the hubs have long been up.
  std::string pending(int64_t at = 0) { return settle_.pending(kLongAfter + at); }
  std::string settled_after_two_looks() {
    std::string first = pending();
    return first.empty() ? pending(50) : first + " / " + pending(50);
  }

  static constexpr int64_t kLongAfter = 100000;
  support::TestFolder folder_{"usb-settle"};
  const fs::path &root_ = folder_.path();
  FakeHubs hubs_;
  Settle settle_{root_, hubs_};
};

TEST_F(UsbSettleTest, IdleHubsWithNothingOnThemAreSettled) {
  hub("usb1", 1, 1, 6);
  hub("usb2", 2, 1, 4, "5000");
  settle_.pending(0);  // the hubs are first seen with their driver
  EXPECT_EQ(settle_.pending(1000), "");
}

TEST_F(UsbSettleTest, AHubJustBoundWaitsForItsPortsPowerAndAttachTime) {
  hub("usb1", 1, 1, 2);
  EXPECT_EQ(settle_.pending(0), "usb1: ports powering up");
  EXPECT_EQ(settle_.pending(119), "usb1: ports powering up");  // 2 * 10 ms + 100 ms
  EXPECT_EQ(settle_.pending(120), "");
  // A hub whose descriptor cannot be read gets the longest power-up time.
  hubs_.power_good.reset();
  hub("usb3", 3, 1, 2);
  EXPECT_EQ(settle_.pending(1000), "usb3: ports powering up");
  EXPECT_EQ(settle_.pending(1609), "usb3: ports powering up");
  EXPECT_EQ(settle_.pending(1610), "");
}

TEST_F(UsbSettleTest, APortWithSomethingOnItWaitsForItsDevice) {
  fs::path root_hub = hub("usb1", 1, 1, 4);
  settle_.pending(0);
  struct Case {
    uint16_t status, change;
    const char *pending;
  } cases[] = {
      {kConnected, 0, "usb1 port 3: device not yet enumerated"},
      {kPowered, USB_CHANGE_CONNECTION, "usb1 port 3: change not yet handled"},
      {kConnected | USB_PORT_RESET, 0, "usb1 port 3: in reset"},
      {0, 0, "usb1 port 3: not powered"},
      {kPowered, 0, ""},  // handed to a companion controller, or nothing there
  };
  for (const Case &c : cases) {
    hubs_.ports[{1, 1, 3}] = {c.status, c.change};
    EXPECT_EQ(pending(), c.pending) << std::hex << c.status << " " << c.change;
  }
  // Switched off through sysfs: not waited for.
  hubs_.ports[{1, 1, 3}] = {0, 0};
  fs::create_directories(root_hub / "1-0:1.0/usb1-port3");
  write(root_hub / "1-0:1.0/usb1-port3/disable", "1");
  EXPECT_EQ(pending(), "");
  // Once enumerated, its device and interfaces are what is waited for.
  hubs_.ports[{1, 1, 3}] = {kConnected, 0};
  fs::path stick = device("1-3", 1, 2, "480", false);
  EXPECT_EQ(pending(), "1-3: being enumerated");
  // Its driver is bound before it sets the configuration and makes the
  // interfaces.
  bind(stick, "usb");
  write(stick / "bConfigurationValue", "");
  EXPECT_EQ(pending(), "1-3: being configured");
  write(stick / "authorized", "0");  // never will be
  EXPECT_EQ(pending(), "");
  write(stick / "authorized", "1");
  write(stick / "bConfigurationValue", "1");
  write(stick / "bNumInterfaces", " 2");
  interface(stick, "1-3:1.0", "03", "usbhid");
  EXPECT_EQ(pending(), "1-3: interfaces being made");
  interface(stick, "1-3:1.1", "03", "usbhid");
  EXPECT_EQ(pending(), "");
}

TEST_F(UsbSettleTest, SuperSpeedPortsHaveTheirOwnPowerBit) {
  hub("usb2", 2, 1, 1, "5000");
  settle_.pending(0);
  hubs_.ports[{2, 1, 1}] = {USB_PORT_POWER, 0};
  EXPECT_EQ(pending(), "usb2 port 1: not powered");
  hubs_.ports[{2, 1, 1}] = {USB_SUPERSPEED_PORT_POWER, 0};
  EXPECT_EQ(pending(), "");
}

TEST_F(UsbSettleTest, AHubBehindAPortIsAskedInTurn) {
  hub("usb1", 1, 1, 1);
  hubs_.ports[{1, 1, 1}] = {kConnected, 0};
  fs::path outer = hub("1-1", 1, 2, 4);
  settle_.pending(0);
  hubs_.ports[{1, 2, 2}] = {kConnected, 0};
  EXPECT_EQ(pending(), "1-1 port 2: device not yet enumerated");
  device("1-1.2", 1, 3);
  EXPECT_EQ(pending(), "");
  // One that comes between the listing of the devices and its hub's answer
  // is not yet looked at.
  FakeHubs late_hubs;
  late_hubs.ports = hubs_.ports;
  late_hubs.ports[{1, 2, 3}] = {kConnected, 0};
  late_hubs.before_port = [&] { fs::create_directories(devices() / "1-1.3"); };
  Settle racing(root_, late_hubs);
  racing.pending(0);
  EXPECT_EQ(racing.pending(kLongAfter), "1-1.3: just enumerated");
  EXPECT_EQ(racing.pending(kLongAfter + 50), "1-1.3: being enumerated");
  // Not yet bound to the hub driver: its ports are not up.
  fs::remove(outer / "1-1:1.0/driver");
  EXPECT_EQ(pending(), "1-1:1.0: hub driver not yet bound");
}

TEST_F(UsbSettleTest, StorageWaitsForEveryScsiDeviceAndItsNodes) {
  fs::path folder = storage("1-1", 1, 2, {5});
  EXPECT_EQ(pending(), "1-1:1.0: host2 still scanning");  // first seen
  EXPECT_EQ(pending(50), "");
  // A second LUN: the count changed, so one more look.
  fs::create_directories(folder / "host2/target2:0:0/2:0:0:1/scsi_generic/sg2");
  write(folder / "host2/target2:0:0/2:0:0:1/type", "0");
  EXPECT_EQ(settled_after_two_looks(), "1-1:1.0: host2 still scanning / ");

  struct Case {
    const char *name;
    std::function<void(const fs::path &)> undo;
    const char *pending;
  } cases[] = {
      {"no sg node", [](const fs::path &f) { fs::remove_all(f / "host2/target2:0:0/2:0:0:0/scsi_generic"); },
       "1-1:1.0: 2:0:0:0 has no SCSI generic node yet"},
      {"no block node", [](const fs::path &f) { fs::remove_all(f / "host2/target2:0:0/2:0:0:0/block"); },
       "1-1:1.0: 2:0:0:0 has no block node yet"},
      {"no LUN", [](const fs::path &f) { fs::remove_all(f / "host2/target2:0:0"); }, "1-1:1.0: host2 not yet scanned"},
      {"no host", [](const fs::path &f) { fs::remove_all(f / "host2"); }, "1-1:1.0: no SCSI host yet"},
      {"no driver", [](const fs::path &f) { fs::remove(f / "driver"); }, "1-1:1.0: storage driver not yet bound"},
  };
  for (const Case &c : cases) {
    fs::remove_all(devices() / "1-1");
    storage("1-1", 1, 2, {5});
    pending();
    ASSERT_EQ(pending(50), "") << c.name;
    c.undo(devices() / "1-1/1-1:1.0");
    EXPECT_EQ(pending(100), c.pending) << c.name;
  }
}

TEST_F(UsbSettleTest, UasAndDisksCountAsStorage) {
  storage("1-1", 1, 2, {0}, "uas");  // a disk needs no block node here (no sd driver)
  EXPECT_EQ(settled_after_two_looks(), "1-1:1.0: host2 still scanning / ");
  // An interface of another kind, with or without a driver, is not waited for.
  fs::path keyboard = device("1-2", 1, 3);
  interface(keyboard, "1-2:1.0", "03", "");
  EXPECT_EQ(pending(100), "");
}

TEST_F(UsbSettleTest, MoreThanItsTablesHoldIsNeverSettled) {
  for (int i = 1; i <= 130; ++i) device("1-" + std::to_string(i), 1, i + 1);
  EXPECT_EQ(pending(), "more USB devices than this wait keeps");
}

// A clock and sleep the test turns: the wait's own rules.
struct VirtualTime {
  int64_t now = 0;
  std::function<void(int)> sleep = [this](int ms) { now += ms; };
  std::vector<std::pair<int64_t, std::string>> said;
  usb_settle_clock clock() {
    return {[](void *c) { return static_cast<VirtualTime *>(c)->now; },
            [](void *c, int ms) { static_cast<VirtualTime *>(c)->sleep(ms); },
            [](void *c, int64_t at, const char *why) { static_cast<VirtualTime *>(c)->said.emplace_back(at, why); },
            this};
  }
};

TEST_F(UsbSettleTest, TheWaitEndsAfterTwoQuietLooksOrAtItsBound) {
  VirtualTime time;
  hub("usb1", 1, 1, 2);
  hubs_.ports[{1, 1, 1}] = {kConnected, 0};
  EXPECT_EQ(usb_wait_settled(settle_.state(), time.clock(), 15000, 50, 50), 0);
  EXPECT_EQ(time.now, 15000);
  ASSERT_EQ(time.said.size(), 2u);
  EXPECT_EQ(time.said[0], std::make_pair(int64_t{0}, std::string("usb1: ports powering up")));
  EXPECT_EQ(time.said[1], std::make_pair(int64_t{150}, std::string("usb1 port 1: device not yet enumerated")));

  // Enumerated at 200 ms: done once two looks in a row find nothing pending.
  VirtualTime later;
  Settle fresh(root_, hubs_);
  later.sleep = [&](int ms) {
    later.now += ms;
    if (later.now >= 200 && !fs::exists(devices() / "1-1")) device("1-1", 1, 2);
  };
  EXPECT_EQ(usb_wait_settled(fresh.state(), later.clock(), 15000, 50, 50), 1);
  EXPECT_EQ(later.now, 250);
  EXPECT_EQ(later.said.back(), std::make_pair(int64_t{200}, std::string()));
}

}  // namespace
