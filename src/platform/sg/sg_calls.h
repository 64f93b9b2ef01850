// The system calls the pass-through makes on a node: open, close, ioctl (the
// few sg queries), and write, poll and read, which submit one command and
// collect its answer. One table of function pointers, so that tests put a
// simulated drive behind them.
#pragma once
#include <poll.h>
#include <sys/types.h>

namespace sg {

struct SgCalls {
  int (*open)(const char *path, int flags);  // a descriptor, or -1 and errno
  int (*close)(int fd);
  int (*ioctl)(int fd, unsigned long request, void *arg);  // -1 and errno on failure
  ssize_t (*write)(int fd, const void *data, size_t length);
  int (*poll)(struct pollfd *fds, nfds_t count, int timeout_ms);
  ssize_t (*read)(int fd, void *data, size_t length);
};

// The kernel's own.
const SgCalls &linux_calls();

}  // namespace sg
