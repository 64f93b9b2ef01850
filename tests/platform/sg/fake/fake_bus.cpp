/*
 * Stands in for the kernel's sg driver: descriptors, open modes and SG_IO headers are handled
 * here, while the commands themselves run on the simulated drives. The program calls the plain
 * functions from calls(), which reach the live bus through g_bus. A command comes in by
 * ioctl(SG_IO) or by write, and both end in sg_io, which runs it on the drive's adapter and fills
 * in the header. After a write the finished header waits in answers_ until poll reports it and
 * read takes it away. Descriptors of sg nodes and block nodes sit in separate maps but share one
 * counter.
 */
#include "platform/sg/fake/fake_bus.h"

#include <fcntl.h>
#include <scsi/sg.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/sg/fake/sg_answer.h"

namespace sgtest {

namespace {

FakeBus *g_bus = nullptr;

constexpr int kDiskType = 0;
constexpr int kSgVersion = 30536;

}  // namespace

FakeBus::FakeBus(host::Clock &clock, sim::Hardware &hw) : clock_(clock) {
  int cd = 0;
  // Names count only the devices kept, so a skipped position leaves no gap: a disk at position 0
  // and a CD drive at position 2 become sg0 and sg1, and the drive is sr0. The adapter still gets
  // the real position.
  for (int position = 0; position < 4; ++position) {
    sim::IdeDevice *device = hw.device(position);
    if (!device) continue;
    std::string kind = device->kind();
    // A device that never answers is not attached by the kernel at all.
    if (kind == "mute") continue;
    Device d{"sg" + std::to_string(devices_.size()), kind == "atapi" ? sg::kCdDvdType : kDiskType, device,
             std::make_unique<sim::AtapiHostAdapter>(clock, hw, position)};
    // Has to come before the move below, which may leave d.name empty.
    if (d.type == sg::kCdDvdType) cd_nodes_.push_back(sg::Node{"/dev/" + d.name, d.name, "sr" + std::to_string(cd++)});
    devices_.push_back(std::move(d));
  }
  g_bus = this;
}

FakeBus::~FakeBus() { g_bus = nullptr; }

const sg::SgCalls &FakeBus::calls() {
  // Lambdas without captures find the bus through g_bus at each call, so one must exist by then.
  // Poll drops its time-out because an answer is ready as soon as write returns.
  static const sg::SgCalls calls{
      [](const char *path, int flags) { return g_bus->open(path, flags); },
      [](int fd) { return g_bus->close(fd); },
      [](int fd, unsigned long request, void *arg) { return g_bus->ioctl(fd, request, arg); },
      [](int fd, const void *data, size_t length) { return g_bus->write(fd, data, length); },
      [](struct pollfd *fds, nfds_t count, int) { return g_bus->poll(fds, count); },
      [](int fd, void *data, size_t length) { return g_bus->read(fd, data, length); },
  };
  return calls;
}

int FakeBus::open(const char *path, int flags) {
  if (open_errno) {
    errno = open_errno;
    return -1;
  }
  if (std::strncmp(path, "/dev/sr", 7) == 0) return open_block(path, flags);
  for (size_t i = 0; i < devices_.size(); ++i) {
    Device &d = devices_[i];
    if ("/dev/" + d.name != path) continue;
    if ((flags & O_ACCMODE) != O_RDWR || !(flags & O_NONBLOCK)) {
      errno = EINVAL;  // the program must never open a node otherwise
      return -1;
    }
    // Plain opens can share a node, but an exclusive one needs it unopened: after two plain opens,
    // a third with O_EXCL gets EBUSY.
    if (d.exclusive || ((flags & O_EXCL) && d.open_count > 0)) {
      errno = EBUSY;
      return -1;
    }
    ++d.open_count;
    d.exclusive = (flags & O_EXCL) != 0;
    fds_[next_fd_] = i;
    return next_fd_++;
  }
  errno = ENOENT;
  return -1;
}

// A drive's block node, only ever held: read-only, without delay (no disc
// looked for, the tray not locked), exclusively.
int FakeBus::open_block(const char *path, int flags) {
  bool known = false;
  for (const sg::Node &n : cd_nodes_) known = known || "/dev/" + n.block == path;
  if (!known) {
    errno = ENOENT;
    return -1;
  }
  if (flags != (O_RDONLY | O_NONBLOCK | O_EXCL)) {
    errno = EINVAL;
    return -1;
  }
  bool busy = block_busy;
  // Block opens without O_EXCL were turned away above, so one live entry for the path is already a
  // conflict.
  for (const auto &entry : block_fds_) busy = busy || entry.second == path;
  if (busy) {
    errno = EBUSY;
    return -1;
  }
  block_fds_[next_fd_] = path;
  return next_fd_++;
}

int FakeBus::close(int fd) {
  if (block_fds_.erase(fd)) return 0;
  answers_.erase(fd);
  auto it = fds_.find(fd);
  if (it == fds_.end()) {
    errno = EBADF;
    return -1;
  }
  Device &d = devices_[it->second];
  --d.open_count;
  // An exclusive holder is the node's only opener, so whichever descriptor closes, no other hold
  // is lost here.
  d.exclusive = false;
  fds_.erase(it);
  return 0;
}

int FakeBus::ioctl(int fd, unsigned long request, void *arg) {
  auto it = fds_.find(fd);
  if (it == fds_.end()) {
    errno = EBADF;
    return -1;
  }
  Device &d = devices_[it->second];
  switch (request) {
    case SG_GET_VERSION_NUM: *static_cast<int *>(arg) = kSgVersion; return 0;
    case SG_SET_RESERVED_SIZE: {
      int want = *static_cast<int *>(arg);
      // Capping is silent: asking for 131072 under a limit of 32768 returns 0 and stores 32768, so
      // the caller has to read the size back.
      reserved_[fd] = want < reserved_limit ? want : reserved_limit;
      return 0;
    }
    case SG_GET_RESERVED_SIZE: {
      auto r = reserved_.find(fd);
      *static_cast<int *>(arg) = r != reserved_.end() ? r->second : (reserved_limit < 32768 ? reserved_limit : 32768);
      return 0;
    }
    case SG_IO: return sg_io(d, arg);
    default: errno = ENOTTY; return -1;
  }
}

// A command submitted: done at once, its answer kept for read.
ssize_t FakeBus::write(int fd, const void *data, size_t length) {
  auto it = fds_.find(fd);
  if (it == fds_.end()) {
    errno = EBADF;
    return -1;
  }
  if (length != sizeof(sg_io_hdr_t) || answers_.count(fd)) {
    errno = EINVAL;  // the program submits one header and collects it before the next
    return -1;
  }
  // Results go into this copy and the caller's header stays as it was, but the data and sense
  // buffers are reached through its pointers and are filled before write returns.
  sg_io_hdr_t io;
  std::memcpy(&io, data, sizeof io);
  if (sg_io(devices_[it->second], &io) < 0) return -1;
  answers_[fd] = io;
  return static_cast<ssize_t>(length);
}

int FakeBus::poll(struct pollfd *fds, nfds_t count) {
  int ready = 0;
  for (nfds_t i = 0; i < count; ++i) {
    fds[i].revents = answers_.count(fds[i].fd) ? POLLIN : 0;
    if (fds[i].revents) ++ready;
  }
  return ready;
}

ssize_t FakeBus::read(int fd, void *data, size_t length) {
  auto it = answers_.find(fd);
  if (it == answers_.end()) {
    errno = EAGAIN;
    return -1;
  }
  // A buffer that is too short leaves the answer in place, to be read again.
  if (length < sizeof(sg_io_hdr_t)) {
    errno = EINVAL;
    return -1;
  }
  std::memcpy(data, &it->second, sizeof it->second);
  answers_.erase(it);
  return sizeof(sg_io_hdr_t);
}

// The kernel's answer for the drive's (sg_answer.h).
int FakeBus::sg_io(Device &d, void *arg) {
  auto &io = *static_cast<sg_io_hdr_t *>(arg);
  if (io.interface_id != 'S' || io.cmd_len < 6 || io.cmd_len > 16) {
    errno = EINVAL;
    return -1;
  }
  ++commands_;
  std::array<uint8_t, 12> packet{};
  // Shorter commands are padded with zeros (6 bytes fill packet[0] to packet[5]); longer ones are
  // cut at 12.
  std::memcpy(packet.data(), io.cmdp, io.cmd_len < 12 ? io.cmd_len : 12);
  sim::DataDirection direction = io.dxfer_direction == SG_DXFER_FROM_DEV ? sim::DataDirection::from_device
                                 : io.dxfer_direction == SG_DXFER_TO_DEV ? sim::DataDirection::to_device
                                                                         : sim::DataDirection::none;
  // Counted from 1 and over the whole bus, not for each drive.
  int seen = ++opcodes_seen_[packet[0]];
  for (const SignalAt &s : signals)
    if (s.opcode == packet[0] && s.nth == seen) std::raise(s.signal);
  host::Nanos start = clock_.now();
  sim::AdapterResult r = d.adapter->execute(packet, direction, static_cast<uint8_t *>(io.dxferp), io.dxfer_len,
                                            static_cast<host::Nanos>(io.timeout) * host::kMilli);
  // A CHECK or a time-out shows only in the header; the call itself still returns 0. The duration
  // is virtual time.
  answer(io, r, clock_.now() - start);
  return 0;
}

}  // namespace sgtest
