// The packaged program's call to logind, against a bus of the test's own
// (dbus-daemon, named to sd-bus by DBUS_SYSTEM_BUS_ADDRESS): no bus, a bus
// without logind, and a stand-in logind that hands out a lock.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/sg/inhibit.h"

namespace {

namespace fs = std::filesystem;

// A bus that lets anyone own any name and call anything.
class TestBus {
 public:
  // Returns once the daemon's socket exists or after about 5 seconds (500 waits of 10 ms), so a
  // test has to ask up() before it uses the bus.
  TestBus() {
    char name[] = "/tmp/cdrw-bus-XXXXXX";
    dir_ = mkdtemp(name);
    std::ofstream(dir_ + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><listen>unix:path="
        << dir_
        << "/socket</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/>"
           "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
    pid_ = fork();
    if (pid_ == 0) {
      std::string config = "--config-file=" + dir_ + "/bus.conf";
      int quiet = open("/dev/null", O_WRONLY);  // its notes on an unprivileged run
      if (quiet >= 0) dup2(quiet, STDERR_FILENO);
      // With --nofork the daemon stays the process in pid_, the one the destructor ends and waits
      // for.
      execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--nopidfile", nullptr);
      // Reached only if the daemon could not be started. _exit leaves out the exit handlers and
      // the buffered output inherited from the test process.
      _exit(127);
    }
    for (int i = 0; i < 500 && !fs::exists(dir_ + "/socket"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    address_ = "unix:path=" + dir_ + "/socket";
  }
  ~TestBus() {
    // After a failed fork pid_ is -1, and kill(-1) would signal every process this user may
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool up() const { return fs::exists(dir_ + "/socket"); }
  const std::string &address() const { return address_; }

 private:
  std::string dir_;
  std::string address_;
  pid_t pid_ = -1;
};

// logind's Inhibit on the test bus: it keeps the read end of the pipe whose
// write end is the lock, as logind does, and what it was asked.
class StandInLogind {
 public:
  explicit StandInLogind(const std::string &address) {
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    // Must be agreed before the connection starts; without it the lock's descriptor could not
    // travel in the reply.
    sd_bus_negotiate_fds(bus_, 1);
    ready_ = sd_bus_start(bus_) >= 0 && sd_bus_request_name(bus_, "org.freedesktop.login1", 0) >= 0 &&
             sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                      kTable, this) >= 0;
    // From here until the join in the destructor only the serving thread uses bus_, as an sd-bus
    // connection is not made for use by several threads at once.
    if (ready_)
      serving_ = std::thread([this] {
        while (!stop_) {
          while (sd_bus_process(bus_, nullptr) > 0) {
          }
          // Waits 20000 microseconds at most, so stop_ is noticed within about 20 ms even when no
          // message comes.
          sd_bus_wait(bus_, 20000);
        }
      });
  }
  ~StandInLogind() {
    stop_ = true;
    // The thread must be finished before the connection it works on is closed.
    if (serving_.joinable()) serving_.join();
    sd_bus_flush_close_unref(bus_);
    if (kept_ >= 0) close(kept_);
  }
  bool ready() const { return ready_; }
  // Written on the serving thread before the reply goes out, like kept_; the test reads both after
  // inhibit_sleep has returned.
  std::string asked;  // what, who, why and mode
  int kept_ = -1;

 private:
  // Called by sd-bus with the `this` given to the vtable. A negative return is sent to the caller
  // as an error reply.
  static int inhibit(sd_bus_message *m, void *self, sd_bus_error *) {
    auto *logind = static_cast<StandInLogind *>(self);
    const char *what, *who, *why, *mode;
    int r = sd_bus_message_read(m, "ssss", &what, &who, &why, &mode);
    if (r < 0) return r;
    // The four strings belong to the message, so they are copied before it goes away.
    logind->asked = std::string(what) + "|" + who + "|" + why + "|" + mode;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -errno;
    logind->kept_ = ends[0];
    r = sd_bus_reply_method_return(m, "h", ends[1]);
    // The reply carries its own duplicate of the descriptor. Left open here, this copy would keep
    // the pipe from ever reporting a hang-up, even after the caller let go.
    close(ends[1]);
    return r;
  }
  static constexpr sd_bus_vtable kTable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };

  sd_bus *bus_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

class Logind : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so the address does not reach later tests.
  ~Logind() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
};

TEST_F(Logind, NoSystemBusIsSaid) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/cdrw-bus", 1);
  std::string error;
  EXPECT_EQ(sg::inhibit_sleep("firmware upgrade of /dev/sg1 (sr0)", error), -1);
  EXPECT_EQ(error, "no system bus: No such file or directory");
}

TEST_F(Logind, ABusWithoutLogindIsSaid) {
  TestBus bus;
  ASSERT_TRUE(bus.up()) << "dbus-daemon did not start (Debian package dbus-daemon)";
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
  std::string error;
  // The bus answers but nobody owns logind's name, so the failure comes later than with no bus at
  // all. Only the name is looked for in the message, not its exact wording.
  EXPECT_EQ(sg::inhibit_sleep("firmware upgrade of /dev/sg1 (sr0)", error), -1);
  EXPECT_NE(error.find("org.freedesktop.login1"), std::string::npos) << error;
}

TEST_F(Logind, TheLockIsAskedForAndHeldUntilClosed) {
  TestBus bus;
  ASSERT_TRUE(bus.up()) << "dbus-daemon did not start (Debian package dbus-daemon)";
  // Declared after the bus and so destroyed before it, while the daemon is still running.
  StandInLogind logind(bus.address());
  ASSERT_TRUE(logind.ready());
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
  std::string error;
  int lock = sg::inhibit_sleep("firmware upgrade of /dev/sg1 (sr0)", error);
  ASSERT_GE(lock, 0) << error;
  EXPECT_EQ(logind.asked,
            "shutdown:sleep:idle:handle-power-key:handle-suspend-key:handle-hibernate-key:handle-lid-switch|"
            "cdrwflash|firmware upgrade of /dev/sg1 (sr0)|block");
  // Nothing is ever written to the pipe, so the read end stays quiet while a write end is open and
  // reports POLLHUP once the last one closes.
  pollfd end{logind.kept_, POLLIN, 0};
  EXPECT_EQ(poll(&end, 1, 0), 0);  // held
  close(lock);
  // Allows up to 1000 ms, since the hang-up needs every copy of the write end closed, the serving
  // side's included.
  EXPECT_EQ(poll(&end, 1, 1000), 1);  // let go
  EXPECT_TRUE(end.revents & POLLHUP);
}

}  // namespace
