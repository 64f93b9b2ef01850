#include "platform/host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"

// A file's bytes as they are: Windows' C library would otherwise translate
// line ends and stop at a Ctrl-Z.
#ifdef _WIN32
#define O_BINARY _O_BINARY
#define O_CLOEXEC _O_NOINHERIT
#define O_NONBLOCK 0  // no FIFO to wait for
#else
#define O_BINARY 0
#endif

namespace host {

namespace {

// Bytes from `offset` on. Windows' C library has no pread: a seek, then a
// read (the run has one thread).
ssize_t read_at(int fd, void *buffer, std::size_t count, uint64_t offset) {
#ifdef _WIN32
  if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
  return ::read(fd, buffer, static_cast<unsigned>(count));
#else
  return ::pread(fd, buffer, count, static_cast<off_t>(offset));
#endif
}

// Up to `count` bytes from `offset` on, as many as there are before the end
// or an error (`failed`); an interrupted read goes on.
std::size_t read_span(int fd, char *out, std::size_t count, uint64_t offset, bool &failed) {
  std::size_t done = 0;
  failed = false;
  while (done < count) {
    ssize_t n = read_at(fd, out + done, count - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

HostFile::~HostFile() {
  // A moved-from object holds -1, so the move into the map in open leaves one owner to close.
  if (fd_ >= 0) ::close(fd_);
}

HostFile::HostFile(HostFile &&other) noexcept
    : fd_(other.fd_),
      length_(other.length_),
      bytes_(std::move(other.bytes_)),
      unreadable_from_(other.unreadable_from_),
      position_(other.position_) {
  other.fd_ = -1;
}

void HostFile::keep_bytes(uint64_t unreadable_from) {
  unreadable_from_ = unreadable_from;
  bytes_.resize(static_cast<std::size_t>(std::min(length_, unreadable_from_)));
  bool failed = false;
  // Fewer bytes than the length: shorter now than it was a moment ago.
  std::size_t done = read_span(fd_, bytes_.data(), bytes_.size(), 0, failed);
  if (failed) unreadable_from_ = done;
  bytes_.resize(done);
  ::close(fd_);
  fd_ = -1;
}

int32_t HostFile::read(void *buffer, uint16_t count) {
  if (count > 0 && position_ >= unreadable_from_) return -1;
  const uint64_t wanted = std::min<uint64_t>(count, unreadable_from_ - position_);
  std::size_t done = 0;
  if (fd_ < 0) {
    if (position_ < bytes_.size()) {
      done = static_cast<std::size_t>(std::min<uint64_t>(wanted, bytes_.size() - position_));
      std::memcpy(buffer, bytes_.data() + position_, done);
    }
  } else {
    bool failed = false;
    done = read_span(fd_, static_cast<char *>(buffer), static_cast<std::size_t>(wanted), position_, failed);
    if (failed && done == 0) return -1;
  }
  position_ += done;
  return static_cast<int32_t>(done);
}

bool Files::open(const char *path, int &handle) {
  if (!path || strnlen(path, DOS_PATH_MAX) >= DOS_PATH_MAX) return false;
  // Without delay: a FIFO or a device named as the image must not hang the
  // open; it is refused as soon as it is seen not to be a regular file.
  int fd = ::open(path, O_RDONLY | O_BINARY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  HostFile file(fd, regular ? static_cast<uint64_t>(st.st_size) : 0);
  if (!regular) return false;
#ifndef _WIN32
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
#endif
  auto bad = unreadable_.find(path);
  const uint64_t unreadable_from = bad == unreadable_.end() ? UINT64_MAX : bad->second;
  if (file.length() <= kReadWholeUpTo)
    file.keep_bytes(unreadable_from);
  else
    file.make_unreadable_from(unreadable_from);
  // Handles are not reused while the run lasts, so a stale one fails.
  handle = next_handle_++;
  open_.emplace(handle, std::move(file));
  return true;
}

int32_t Files::read(int handle, void *buffer, uint16_t count) {
  auto it = open_.find(handle);
  if (it == open_.end() || (!buffer && count > 0)) return -1;
  return it->second.read(buffer, count);
}

void Files::seek(int handle, uint32_t offset) {
  auto it = open_.find(handle);
  if (it != open_.end()) it->second.seek(offset);
}

uint32_t Files::length(int handle) const {
  auto it = open_.find(handle);
  if (it == open_.end()) return 0;
  if (it->second.length() > UINT32_MAX) return UINT32_MAX;
  return static_cast<uint32_t>(it->second.length());
}

void Files::close(int handle) { open_.erase(handle); }

}  // namespace host
