#include "platform/host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos.h"

// A file's bytes as they are: Windows' C library would otherwise translate
// line ends and stop at a Ctrl-Z.
#ifdef _WIN32
#define O_BINARY _O_BINARY
#define O_CLOEXEC _O_NOINHERIT
#else
#define O_BINARY 0
#endif

namespace host {

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool Files::open(const char *path, int &handle) {
  if (!path || strnlen(path, DOS_PATH_MAX) >= DOS_PATH_MAX) return false;
  int fd = ::open(path, O_RDONLY | O_BINARY | O_CLOEXEC);
  if (fd < 0) return false;
  HostFile file(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Handles are not reused while the run lasts, so a stale one fails.
  handle = next_handle_++;
  open_.emplace(handle, std::move(file));
  return true;
}

int32_t Files::read(int handle, void *buffer, uint16_t count) {
  auto it = open_.find(handle);
  if (it == open_.end() || (!buffer && count > 0)) return -1;
  auto *out = static_cast<char *>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(it->second.fd(), out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? static_cast<int32_t>(done) : -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int32_t>(done);
}

void Files::seek(int handle, uint32_t offset) {
  auto it = open_.find(handle);
  if (it == open_.end()) return;
  ::lseek(it->second.fd(), static_cast<off_t>(offset), SEEK_SET);
}

uint32_t Files::length(int handle) const {
  auto it = open_.find(handle);
  if (it == open_.end()) return 0;
  struct stat st {};
  if (fstat(it->second.fd(), &st) != 0) return 0;
  // Windows's off_t has 32 bits: compared as 64-bit numbers.
  if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) return UINT32_MAX;
  return static_cast<uint32_t>(st.st_size);
}

void Files::close(int handle) { open_.erase(handle); }

}  // namespace host
