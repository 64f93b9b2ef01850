/*
 * Loads a regular file whole into memory, and replaces a file in two steps: write() fills a fresh
 * temporary beside the target, and commit() renames it into place. Call commit() only after
 * write() has returned true; until it succeeds, the destructor unlinks the temporary.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace imagetool {

bool read_file(const std::string &path, Bytes &bytes, std::string &error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // A directory also opens read-only without an error, so the type is tested before reading.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    ::close(fd);
    return false;
  }
  bytes.clear();
  uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return true;
}

AtomicFile::AtomicFile(std::string path, std::optional<mode_t> mode) : path_(std::move(path)), mode_(mode) {}

AtomicFile::~AtomicFile() {
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

bool AtomicFile::write(const Bytes &bytes, std::string &error) {
  std::string pattern = path_ + ".tmp-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp() has put the real name into the pattern; keeping it before any later step can fail
  // lets the destructor remove a partial file.
  temporary_ = pattern;
  mode_t mode;
  if (mode_) {
    mode = *mode_;
  } else {
    // The umask can be read only by setting it, so it is restored at once; 022 gives 0666 & ~022 =
    // 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  size_t done = 0;
  bool ok = ::fchmod(fd, mode) == 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  if (!ok) error = "cannot write " + path_ + ": " + std::strerror(errno);
  // close() can report a late write error; an earlier message is kept.
  if (::close(fd) != 0 && ok) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

bool AtomicFile::commit(std::string &error) {
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace imagetool
