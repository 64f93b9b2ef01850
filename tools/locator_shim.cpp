// The few platform services the system's locator uses, over a host file, so
// the tool scans exactly as the program does (src/image/locator.cpp is
// compiled into the tool as it stands).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "image/image.h"
#include "locate.h"
#include "platform/dos.h"
#include "transport/interrupt_capture.h"
#include "transport/packet_engine.h"

int rfd = -1;
uint8_t receive_mem[RECEIVE_MEM_SIZE];

namespace {
struct LocatorExit {
  int status;
};
std::string printed;
}  // namespace

void restore_all_irq(void) {}

int32_t dos_read(int handle, void *buffer, uint16_t count) {
  for (;;) {
    ssize_t n = ::read(handle, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<int32_t>(n);
  }
}

int dos_printf(const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  printed += text;
  return n;
}

void dos_exit(int status) { throw LocatorExit{status}; }

namespace imagetool {

bool locate(const std::string &path, Located &result, std::string &error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  rfd = fd;
  // As the simulated PC gives it: a file too long for 32 bits reads as 0xFFFFFFFF.
  filesize = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  AGID_ptr = 0;
  printed.clear();
  result = Located{};
  try {
    FindEntryPoint();
  } catch (const LocatorExit &) {
    result.read_error = true;
    result.message = printed;
  }
  for (int k = 0; k < kBanks; ++k) result.data_address[k] = data_address[k];
  result.AGID_ptr = AGID_ptr;
  ::close(fd);
  rfd = -1;
  return true;
}

}  // namespace imagetool
