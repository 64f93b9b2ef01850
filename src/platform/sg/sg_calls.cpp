#include "platform/sg/sg_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sg {

namespace {
int linux_open(const char *path, int flags) { return ::open(path, flags | O_CLOEXEC); }
int linux_close(int fd) { return ::close(fd); }
int linux_ioctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }
ssize_t linux_write(int fd, const void *data, size_t length) { return ::write(fd, data, length); }
int linux_poll(struct pollfd *fds, nfds_t count, int timeout_ms) { return ::poll(fds, count, timeout_ms); }
ssize_t linux_read(int fd, void *data, size_t length) { return ::read(fd, data, length); }
}  // namespace

const SgCalls &linux_calls() {
  static const SgCalls calls{linux_open, linux_close, linux_ioctl, linux_write, linux_poll, linux_read};
  return calls;
}

}  // namespace sg
