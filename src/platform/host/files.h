// The simulated PC's files: host files opened read-only, in binary, and used
// through DOS-like integer handles. A file of firmware size is read whole
// when it is opened and served from those bytes, so what the program checked
// is what it sends even when the file is replaced, or its medium pulled,
// during the run.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host {

// One open host file: its bytes as they were at the open, or (a file too
// large for that: the program's own) its descriptor; and where reading
// fails (a medium with a bad spot), if it does.
class HostFile {
 public:
  HostFile(int fd, uint64_t length) : fd_(fd), length_(length) {}
  ~HostFile();
  HostFile(HostFile &&other) noexcept;
  HostFile &operator=(HostFile &&) = delete;
  HostFile(const HostFile &) = delete;

  // Reads the file whole now (its descriptor is then closed) as far as a
  // read succeeds, and up to `unreadable_from`, from where reads fail.
  void keep_bytes(uint64_t unreadable_from);
  void make_unreadable_from(uint64_t offset) { unreadable_from_ = offset; }
  int32_t read(void *buffer, uint16_t count);
  void seek(uint32_t offset) { position_ = offset; }
  uint64_t length() const { return length_; }

 private:
  int fd_;           // -1 once the bytes are kept
  uint64_t length_;  // as the file system told it at the open
  std::vector<char> bytes_;
  uint64_t unreadable_from_ = UINT64_MAX;
  uint64_t position_ = 0;
};

class Files {
 public:
  // Handles 0-4 are DOS's standard devices; files get the next ones.
  static constexpr int kFirstHandle = 5;
  // Files up to this size (a firmware file is 262144 bytes) are read whole
  // at their open.
  static constexpr uint64_t kReadWholeUpTo = 1u << 20;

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

  // For tests: the file at `path`, opened from now on, cannot be read from
  // byte `offset` on, as on a medium with a bad spot.
  void make_unreadable(const std::string &path, uint64_t offset) { unreadable_[path] = offset; }

 private:
  std::map<int, HostFile> open_;
  std::map<std::string, uint64_t> unreadable_;
  int next_handle_ = kFirstHandle;
};

}  // namespace host
