// The simulated PC's files: host files opened read-only, in binary, and used
// through DOS-like integer handles.
#pragma once
#include <cstdint>
#include <map>

namespace host {

// One open host file; closes itself.
class HostFile {
 public:
  explicit HostFile(int fd) : fd_(fd) {}
  ~HostFile();
  HostFile(HostFile &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  HostFile &operator=(HostFile &&) = delete;
  HostFile(const HostFile &) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

class Files {
 public:
  // Handles 0-4 are DOS's standard devices; files get the next ones.
  static constexpr int kFirstHandle = 5;

  Files() = default;

  // A regular file, read-only. A path of DOS_PATH_MAX characters or more is
  // refused rather than cut, as is a directory or a device.
  bool open(const char *path, int &handle);
  // Bytes read (the file may hold fewer than asked for), 0 at the end of
  // the file, -1 for a handle not open or a failed read.
  int32_t read(int handle, void *buffer, uint16_t count);
  // From the start; an unknown handle is ignored.
  void seek(int handle, uint32_t offset);
  // Length in bytes without moving the position; 0 for an unknown handle,
  // and 0xFFFFFFFF for a file too long for 32 bits.
  uint32_t length(int handle) const;
  void close(int handle);

  int open_count() const { return static_cast<int>(open_.size()); }

 private:
  std::map<int, HostFile> open_;
  int next_handle_ = kFirstHandle;
};

}  // namespace host
