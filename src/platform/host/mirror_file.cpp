#include "platform/host/mirror_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <streambuf>

namespace host {

namespace {

// An output stream on a descriptor it owns.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~DescriptorBuffer() override {
    write_out();
    ::close(fd_);
  }
  DescriptorBuffer(const DescriptorBuffer &) = delete;
  DescriptorBuffer &operator=(const DescriptorBuffer &) = delete;

 protected:
  int_type overflow(int_type ch) override {
    if (!write_out()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  int sync() override { return write_out() ? 0 : -1; }

 private:
  bool write_out() {
    const char *from = pbase();
    while (from < pptr()) {
      ssize_t n = ::write(fd_, from, static_cast<size_t>(pptr() - from));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      from += n;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return true;
  }

  int fd_;
  char buffer_[4096];
};

class DescriptorStream : public std::ostream {
 public:
  explicit DescriptorStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

 private:
  DescriptorBuffer buffer_;
};

}  // namespace

#ifdef _WIN32
// Windows: no FIFO to hang on and no other user's file to empty (the file
// system's access rights refuse that); a file is emptied, a device (a serial
// port) written as it is, in binary, as the other programs write.
std::unique_ptr<std::ostream> open_mirror_file(const std::string &path, std::string &why) {
  int fd = ::open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    why = "";
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
    why = fstat(fd, &st) != 0 ? "" : "neither a file nor a character device";
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<DescriptorStream>(fd);
}
#else
std::unique_ptr<std::ostream> open_mirror_file(const std::string &path, std::string &why) {
  // Without delay: a FIFO with no reader fails rather than hangs.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = errno == ELOOP ? "a link, not followed" : "";
    return nullptr;
  }
  struct stat st {};
  bool taken = false;
  if (fstat(fd, &st) != 0) {
    why = "";
  } else if (S_ISREG(st.st_mode) && st.st_uid != geteuid()) {
    why = "another user's file";
  } else if (S_ISREG(st.st_mode)) {
    taken = ftruncate(fd, 0) == 0;
  } else if (S_ISCHR(st.st_mode)) {
    taken = true;
  } else {
    why = "neither a file nor a character device";
  }
  int flags = taken ? fcntl(fd, F_GETFL) : -1;
  if (taken && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) taken = false;
  if (!taken) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<DescriptorStream>(fd);
}
#endif

}  // namespace host
