#include "platform/sg/drives.h"

#include <fcntl.h>
#include <poll.h>
#include <scsi/sg.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/common/firmware_bank.h"
#include "platform/passthrough.h"
#include "platform/sg/answer.h"
#include "platform/sg/interruption.h"

namespace sg {

namespace {

Drives *g_drives = nullptr;

constexpr int kLowestSgVersion = 30000;
constexpr unsigned kSenseBytes = 32;

int64_t wall_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string open_failure(int err) {
  switch (err) {
    case EACCES:
    case EPERM: return "cannot be opened read-write: run as root or in the disk group";
    case EBUSY: return "is in use by another program: it cannot be held alone";
    default: return "cannot be opened: " + std::string(std::strerror(err));
  }
}

// A node as lines name it: "/dev/sg1 (sr0)".
std::string label(const Node &node) { return node.block.empty() ? node.path : node.path + " (" + node.block + ")"; }

std::string first_line(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

Drives::Drives(std::vector<Node> nodes, const SgCalls &calls, std::string mounts_path, Say say, Spent spent)
    : nodes_(std::move(nodes)),
      calls_(calls),
      mounts_path_(std::move(mounts_path)),
      say_(std::move(say)),
      spent_(std::move(spent)) {
  if (nodes_.size() > fds_.size()) nodes_.resize(fds_.size());
}

Drives::~Drives() { release(); }

void Drives::set_system(std::string proc_root, std::string block_root) {
  proc_root_ = std::move(proc_root);
  block_root_ = std::move(block_root);
}

bool Drives::present(int position) const { return position >= 0 && static_cast<size_t>(position) < nodes_.size(); }

// One line that fits the 80-column screen for an sg node's usual name.
void Drives::refuse(const Node &node, const std::string &why) const { say_(label(node) + " " + why + "."); }

void Drives::set_inhibitor(Inhibit inhibit, Say tell) {
  inhibit_ = std::move(inhibit);
  tell_ = std::move(tell);
}

// Asked once, at the first bank: from then on a suspend or a shutdown would
// cut the flash. Where it cannot be had the run goes on, said once.
void Drives::keep_awake(int position) {
  inhibit_asked_ = true;
  std::string error;
  awake_ = inhibit_("firmware upgrade of " + label(node(position)), error);
  if (awake_ < 0 && !error.empty() && tell_)
    tell_("cdrwflash-sg: logind cannot be asked (" + error +
          "): nothing keeps the machine from sleeping or shutting down; the run goes on.");
}

// Read-write always (sg refuses MODE SELECT and WRITE BUFFER otherwise),
// never blocking, and never the sr node: opening that would lock the tray.
bool Drives::open(int position, bool exclusive) {
  const Node &n = node(position);
  int &fd = fds_[static_cast<size_t>(position)];
  if (fd >= 0) {
    calls_.close(fd);
    fd = -1;
  }
  int flags = O_RDWR | O_NONBLOCK | (exclusive ? O_EXCL : 0);
  fd = calls_.open(n.path.c_str(), flags);
  if (fd < 0) {
    refuse(n, open_failure(errno));
    return false;
  }
  int version = 0;
  if (calls_.ioctl(fd, SG_GET_VERSION_NUM, &version) < 0 || version < kLowestSgVersion) {
    refuse(n, "is not a SCSI generic node");
    calls_.close(fd);
    fd = -1;
    return false;
  }
  return true;
}

bool Drives::claim(int position) {
  if (!present(position)) return false;
  const Node &n = node(position);
  std::optional<bool> mounted = is_mounted(n, mounts_path_);
  if (!mounted) {
    refuse(n, "cannot be checked: no mount table in " + mounts_path_);
    return false;
  }
  if (*mounted) {
    refuse(n, "is mounted: unmount it before the upgrade");
    return false;
  }
  if (!hold_block(position) || !open(position, true)) return false;
  // The kernel caps the reserved buffer at the largest transfer the drive's
  // queue takes: below a bank, the banks could not go out whole.
  int fd = fds_[static_cast<size_t>(position)];
  int want = static_cast<int>(kBankBytes);
  calls_.ioctl(fd, SG_SET_RESERVED_SIZE, &want);
  int got = 0;
  if (calls_.ioctl(fd, SG_GET_RESERVED_SIZE, &got) < 0 || got < static_cast<int>(kBankBytes)) {
    refuse(n, "moves " + std::to_string(got) + " bytes at most in one command, less than a bank");
    return false;
  }
  quiet_polling(position);
  return true;
}

// The block node held exclusively for the rest of the run: a mount, an
// automount (the tray closes after the laser stage) or another exclusive
// opener then fails with EBUSY, whatever mount namespace it is in. Without
// delay, so that no disc is looked for and the tray is not locked.
bool Drives::hold_block(int position) {
  const Node &n = node(position);
  int &fd = holds_[static_cast<size_t>(position)];
  if (n.block.empty() || fd >= 0) return true;  // no block driver bound: nothing can mount it
  std::string path = "/dev/" + n.block;
  fd = calls_.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_EXCL);
  if (fd >= 0) return true;
  int err = errno;
  if (err == EBUSY)
    refuse(n, proc_root_.empty() ? "is in use by another program: it cannot be held alone" : holder(n, proc_root_));
  else
    refuse(n, "cannot be held alone: " + path + ": " + std::strerror(err));
  return false;
}

// The kernel's polling for media events off for the drive, so no command
// of its own comes between the program's.
void Drives::quiet_polling(int position) {
  const Node &n = node(position);
  std::string &found = polling_[static_cast<size_t>(position)];
  if (block_root_.empty() || n.block.empty() || !found.empty()) return;
  std::string file = block_root_ + "/" + n.block + "/events_poll_msecs";
  found = first_line(file);
  if (found.empty() || found == "0") return;
  // Only root may write it: without that right it stays as it is.
  std::ofstream out(file);
  out << "0\n";
  out.flush();
  if (!out) found.clear();
}

int Drives::command(int position, const uint8_t packet[12], uint8_t direction, uint8_t *buffer, uint32_t length,
                    uint8_t &error) {
  if (!present(position)) return 0;
  if (fds_[static_cast<size_t>(position)] < 0 && !open(position, false)) return -1;

  if (inhibit_ && !inhibit_asked_ && common::is_firmware_bank(packet[0], packet[2])) keep_awake(position);

  uint8_t cdb[12];
  std::memcpy(cdb, packet, sizeof cdb);
  uint8_t sense[kSenseBytes] = {};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmd_len = sizeof cdb;
  io.cmdp = cdb;
  io.mx_sb_len = sizeof sense;
  io.sbp = sense;
  io.dxfer_direction = direction == 1 ? SG_DXFER_FROM_DEV : direction == 2 ? SG_DXFER_TO_DEV : SG_DXFER_NONE;
  io.dxferp = direction == 0 ? nullptr : buffer;
  io.dxfer_len = direction == 0 ? 0 : length;
  io.timeout = timeout_ms(packet, direction);

  int64_t start = wall_ns();
  int r = submit(fds_[static_cast<size_t>(position)], io);
  int err = errno;
  if (spent_) spent_(wall_ns() - start);
  if (r < 0) {
    if (err == EPERM || err == EACCES) {
      refuse(node(position), "refuses the command: it needs read-write rights");
      return -1;
    }
    // The command did not reach the drive, or the drive went away.
    error = error_register(SenseData{});
    return 0;
  }
  Outcome o = outcome_of(io);
  if (o.good) return 1;
  error = o.error;
  return 0;
}

// One command, submitted once: written to the node, its answer read back.
// An SG_IO ioctl cut short by a signal or a stop (a resize with a
// restarting handler, kill -STOP, Ctrl-Z) is restarted by the kernel as a
// new command; here only the wait for the answer is interrupted, and it
// waits again. The catchable signals wait until the answer is in, so no
// handler runs in between. 0, or -1 and errno.
int Drives::submit(int fd, sg_io_hdr_t &io) {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  int r = -1;
  if (calls_.write(fd, &io, sizeof io) == static_cast<ssize_t>(sizeof io)) {
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (calls_.poll(&p, 1, -1) < 0 && errno != EINTR) break;
      ssize_t got = calls_.read(fd, &io, sizeof io);
      if (got == static_cast<ssize_t>(sizeof io)) {
        r = 0;
        break;
      }
      if (got >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
  }
  int err = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = err;
  return r;
}

void Drives::release() {
  for (int &fd : fds_) {
    if (fd >= 0) calls_.close(fd);
    fd = -1;
  }
  for (int &fd : holds_) {
    if (fd >= 0) calls_.close(fd);
    fd = -1;
  }
  for (size_t i = 0; i < polling_.size(); ++i) {
    if (polling_[i].empty()) continue;
    if (polling_[i] != "0")
      std::ofstream(block_root_ + "/" + nodes_[i].block + "/events_poll_msecs") << polling_[i] << "\n";
    polling_[i].clear();
  }
  if (awake_ >= 0) close(awake_);
  awake_ = -1;
  inhibit_asked_ = false;
}

void set_drives(Drives *drives) { g_drives = drives; }

}  // namespace sg

// The platform's pass-through functions, on the drives of the start-up.
const char pass_port_ids[] = "port_id  => 0-3: the first to fourth CD/DVD drive, lsscsi -g\n";

int pass_present(int position) { return sg::g_drives && sg::g_drives->present(position) ? 1 : 0; }

int pass_claim(int position) { return sg::g_drives && sg::g_drives->claim(position) ? 1 : 0; }

int pass_command(int position, const uint8_t packet[12], uint8_t direction, uint8_t *buffer, uint32_t length,
                 uint8_t *error) {
  if (!sg::g_drives) return 0;
  sg::before_command(packet);
  uint8_t e = 0;
  int r = sg::g_drives->command(position, packet, direction, buffer, length, e);
  // A signal before the first bank ends the run here, before a failure it
  // caused (an SG_IO cut short) is reported.
  sg::after_command();
  if (r == 0 && error) *error = e;
  return r;
}

void pass_release(void) {
  if (sg::g_drives) sg::g_drives->release();
}
