/*
 * Asks logind over the system bus for a blocking inhibitor lock and returns a descriptor the
 * caller must close; built without CDRW_SG_LOGIND, it asks nothing and returns -1.
 */
#include "platform/sg/inhibit.h"

#ifdef CDRW_SG_LOGIND
#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char *kWhat =
    "shutdown:sleep:idle:handle-power-key:handle-suspend-key:handle-hibernate-key:handle-lid-switch";
// A bus that answers nothing must not keep the upgrade waiting long.
constexpr uint64_t kCallTimeoutUs = 5000000;

}  // namespace

int sg::inhibit_sleep(const std::string &why, std::string &error) {
  sd_bus *bus = nullptr;
  int r = sd_bus_open_system(&bus);
  // sd-bus returns errors as negative errno values, hence the sign change before strerror.
  if (r < 0) {
    error = std::string("no system bus: ") + std::strerror(-r);
    return -1;
  }
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
  sd_bus_error failure = SD_BUS_ERROR_NULL;
  sd_bus_message *reply = nullptr;
  int lock = -1;
  r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         "Inhibit", &failure, &reply, "ssss", kWhat, "cdrwflash", why.c_str(), "block");
  // Borrowed from the reply, so it is never returned itself: the duplicate in `lock` must exist
  // before the reply is unreferenced, which closes this one.
  int given = -1;
  if (r < 0)
    error = failure.message ? failure.message : std::strerror(-r);
  else if ((r = sd_bus_message_read(reply, "h", &given)) < 0)
    error = std::string("no lock in logind's answer: ") + std::strerror(-r);
  // The reply owns the descriptor it carries.
  else if ((lock = fcntl(given, F_DUPFD_CLOEXEC, 3)) < 0)
    error = std::string("the lock cannot be kept: ") + std::strerror(errno);
  // Success and failure both pass here; the error text has already been copied into `error`, and a
  // null reply is allowed.
  sd_bus_error_free(&failure);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return lock;
}

#else

int sg::inhibit_sleep(const std::string &, std::string &error) {
  error.clear();
  return -1;
}

#endif
