// A small guest-side check of the kernel's SCSI generic interface: lists
// /sys/class/scsi_generic, opens each /dev/sgN and asks it INQUIRY through
// SG_IO, printing what came back. Statically linked for the initramfs.
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string attribute(const fs::path &device, const char *name) {
  std::ifstream in(device / name);
  std::string text;
  std::getline(in, text);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The driver of the PCI controller the device sits behind.
std::string controller(const fs::path &device) {
  std::error_code error;
  for (fs::path p = fs::canonical(device, error); !error && p.has_relative_path(); p = p.parent_path())
    if (p.filename().string().rfind("0000:", 0) == 0 && fs::exists(p / "driver"))
      return fs::read_symlink(p / "driver", error).filename();
  return "?";
}

// Printable text of an INQUIRY field, blanks at the end dropped.
std::string field(const unsigned char *data, size_t from, size_t count) {
  std::string text;
  for (size_t i = from; i < from + count; i++) text += (data[i] >= 0x20 && data[i] < 0x7F) ? char(data[i]) : '.';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Returns 1 when the node answered INQUIRY.
int inquire(const std::string &node) {
  int fd = open(node.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    std::printf("%s: open: %s\n", node.c_str(), std::strerror(errno));
    return 0;
  }
  int version = 0;
  if (ioctl(fd, SG_GET_VERSION_NUM, &version) < 0) version = -1;
  unsigned char cdb[6] = {0x12, 0, 0, 0, 96, 0};
  unsigned char data[96] = {};
  unsigned char sense[32] = {};
  sg_io_hdr_t io = {};
  io.interface_id = 'S';
  io.dxfer_direction = SG_DXFER_FROM_DEV;
  io.cmd_len = sizeof cdb;
  io.cmdp = cdb;
  io.dxfer_len = sizeof data;
  io.dxferp = data;
  io.mx_sb_len = sizeof sense;
  io.sbp = sense;
  io.timeout = 5000;
  int rc = ioctl(fd, SG_IO, &io);
  close(fd);
  if (rc < 0) {
    std::printf("%s: SG_IO: %s\n", node.c_str(), std::strerror(errno));
    return 0;
  }
  // The length the drive gives inside its answer, not the kernel's resid.
  std::printf("%s: sg version %d, status %d, INQUIRY type %d, %d bytes: \"%s\" \"%s\" \"%s\"\n", node.c_str(), version,
              io.status, data[0] & 0x1F, data[4] + 5, field(data, 8, 8).c_str(), field(data, 16, 16).c_str(),
              field(data, 32, 4).c_str());
  return io.status == 0;
}

}  // namespace

int main() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto &entry : fs::directory_iterator("/sys/class/scsi_generic", error))
    names.push_back(entry.path().filename());
  // sg0, sg1, ... sg10 in the kernel's order.
  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  std::printf("%zu SCSI generic devices\n", names.size());
  int failures = 0;
  for (const auto &name : names) {
    fs::path device = fs::path("/sys/class/scsi_generic") / name / "device";
    std::printf("%s: %s, type %s, \"%s\" \"%s\" \"%s\"\n", name.c_str(), controller(device).c_str(),
                attribute(device, "type").c_str(), attribute(device, "vendor").c_str(),
                attribute(device, "model").c_str(), attribute(device, "rev").c_str());
    if (!inquire("/dev/" + name)) failures++;
  }
  return failures ? 1 : 0;
}
