#include "platform/sg/drives.h"

#include <fcntl.h>
#include <scsi/sg.h>

#include <cerrno>
#include <chrono>
#include <cstring>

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

bool Drives::present(int position) const { return position >= 0 && static_cast<size_t>(position) < nodes_.size(); }

// One line that fits the 80-column screen for an sg node's usual name.
void Drives::refuse(const Node &node, const std::string &why) const {
  std::string line = node.path;
  if (!node.block.empty()) line += " (" + node.block + ")";
  say_(line + " " + why + ".");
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
  if (!open(position, true)) return false;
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
  return true;
}

int Drives::command(int position, const uint8_t packet[12], uint8_t direction, uint8_t *buffer, uint32_t length,
                    uint8_t &error) {
  if (!present(position)) return 0;
  if (fds_[static_cast<size_t>(position)] < 0 && !open(position, false)) return -1;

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
  io.timeout = direction == 2 ? kBankTimeoutMs : kCommandTimeoutMs;

  int64_t start = wall_ns();
  int r = calls_.ioctl(fds_[static_cast<size_t>(position)], SG_IO, &io);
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

void Drives::release() {
  for (int &fd : fds_) {
    if (fd >= 0) calls_.close(fd);
    fd = -1;
  }
}

void set_drives(Drives *drives) { g_drives = drives; }

}  // namespace sg

// The platform's pass-through functions, on the drives of the start-up.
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
