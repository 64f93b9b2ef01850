#include "platform/host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"

namespace host {

namespace {

// Closes the descriptor however the open ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `most` bytes into `file`; a failed read marks where the file
// became unreadable.
void read_all(int fd, uint64_t most, HostFile &file) {
  file.bytes.resize(static_cast<std::size_t>(std::min(file.length, most)));
  std::size_t done = 0;
  while (done < file.bytes.size()) {
    ssize_t n = ::read(fd, file.bytes.data() + done, file.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.unreadable_from = done;
      break;
    }
    if (n == 0) break;  // shorter now than it was a moment ago
    done += static_cast<std::size_t>(n);
  }
  file.bytes.resize(done);
  if (file.length > most) file.unreadable_from = std::min<uint64_t>(file.unreadable_from, most);
}

}  // namespace

bool Files::open(const char *path, int &handle) {
  if (!path || strnlen(path, DOS_PATH_MAX) >= DOS_PATH_MAX) return false;
  Descriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd.fd() < 0) return false;
  struct stat st {};
  if (fstat(fd.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  HostFile file;
  file.length = static_cast<uint64_t>(st.st_size);
  uint64_t most = kMostKept;
  auto bad = unreadable_.find(path);
  if (bad != unreadable_.end()) {
    most = std::min(most, bad->second);
    file.unreadable_from = bad->second;
  }
  read_all(fd.fd(), most, file);
  // Handles are not reused while the run lasts, so a stale one fails.
  handle = next_handle_++;
  open_.emplace(handle, std::move(file));
  return true;
}

int32_t Files::read(int handle, void *buffer, uint16_t count) {
  auto it = open_.find(handle);
  if (it == open_.end() || (!buffer && count > 0)) return -1;
  HostFile &f = it->second;
  if (count > 0 && f.position >= f.unreadable_from) return -1;
  uint64_t end = std::min<uint64_t>(f.bytes.size(), f.unreadable_from);
  if (f.position >= end) return 0;
  auto n = static_cast<std::size_t>(std::min<uint64_t>(count, end - f.position));
  std::memcpy(buffer, f.bytes.data() + f.position, n);
  f.position += n;
  return static_cast<int32_t>(n);
}

void Files::seek(int handle, uint32_t offset) {
  auto it = open_.find(handle);
  if (it != open_.end()) it->second.position = offset;
}

uint32_t Files::length(int handle) const {
  auto it = open_.find(handle);
  if (it == open_.end()) return 0;
  if (it->second.length > UINT32_MAX) return UINT32_MAX;
  return static_cast<uint32_t>(it->second.length);
}

void Files::close(int handle) { open_.erase(handle); }

}  // namespace host
