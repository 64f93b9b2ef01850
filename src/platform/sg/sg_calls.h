// The system calls the pass-through makes on a node: open, close and ioctl
// (SG_IO and the few sg queries). One table of function pointers, so that
// tests put a simulated drive behind the single SG_IO call.
#pragma once

namespace sg {

struct SgCalls {
  int (*open)(const char *path, int flags);  // a descriptor, or -1 and errno
  int (*close)(int fd);
  int (*ioctl)(int fd, unsigned long request, void *arg);  // -1 and errno on failure
};

// The kernel's own.
const SgCalls &linux_calls();

}  // namespace sg
