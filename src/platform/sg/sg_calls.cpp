#include "platform/sg/sg_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sg {

namespace {
int linux_open(const char *path, int flags) { return ::open(path, flags | O_CLOEXEC); }
int linux_close(int fd) { return ::close(fd); }
int linux_ioctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }
}  // namespace

const SgCalls &linux_calls() {
  static const SgCalls calls{linux_open, linux_close, linux_ioctl};
  return calls;
}

}  // namespace sg
