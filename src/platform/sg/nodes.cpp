/*
 * Turns sysfs entries of SCSI generic devices into Node records and finds out who uses a drive's
 * block device. The scan and the named list both check the sg name and the device type, then meet
 * in node_of, which adds the block name and the device number. Those two strings serve the later
 * questions: is_mounted compares the block name, while holder looks for the device number among
 * mounts and the block name among open descriptors. Nothing is cached, so each call reads the
 * system as it is then.
 */
#include "platform/sg/nodes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace sg {

namespace fs = std::filesystem;

namespace {

bool all_digits(const std::string &text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A folder's entries; none when it cannot be read (a process of /proc that
// ended while it was read).
std::vector<fs::path> entries_of(const fs::path &folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) found.push_back(it->path());
  return found;
}

// The number of an "sgN" name, or nullopt for any other name.
std::optional<long> sg_number(const std::string &name) {
  // The length limit leaves at most ten digits, which a 64-bit long holds, so stol does not throw.
  // A bare "sg" fails too, since all_digits refuses empty text.
  if (name.size() > 12 || name.compare(0, 2, "sg") != 0 || !all_digits(name.substr(2))) return std::nullopt;
  return std::stol(name.substr(2));
}

std::optional<int> device_type(const std::string &sysfs_root, const std::string &name) {
  std::ifstream in(sysfs_root + "/" + name + "/device/type");
  int type = -1;
  // A missing file and one that does not start with a number both end here, so callers cannot tell
  // them apart.
  if (!(in >> type)) return std::nullopt;
  return type;
}

std::string block_of(const std::string &sysfs_root, const std::string &name) {
  std::vector<std::string> names;
  for (const fs::path &entry : entries_of(sysfs_root + "/" + name + "/device/block"))
    names.push_back(entry.filename().string());
  // Directory order is unspecified; sorting makes the choice repeatable should there be several
  // entries.
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.front();
}

Node node_of(const std::string &sysfs_root, const std::string &path, const std::string &name) {
  std::string block = block_of(sysfs_root, name);
  std::string dev;
  // With no block device bound, `dev` stays empty, and holder then skips its search of the mounts.
  if (!block.empty()) std::getline(std::ifstream(sysfs_root + "/" + name + "/device/block/" + block + "/dev"), dev);
  return Node{path, name, block, dev};
}

std::string link_of(const fs::path &path) {
  std::error_code ec;
  fs::path target = fs::read_symlink(path, ec);
  return ec ? std::string() : target.string();
}

// An octal escape of the mount table (\040 for a blank) undone.
std::string unescape(const std::string &field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    auto digit = [&](size_t at) { return std::isdigit(static_cast<unsigned char>(field[at])) != 0; };
    // The bound check comes first, so a backslash near the end is copied as it stands. In
    // "my\040disc" the digits 040 are octal for 32, a blank; the step of 3 plus the loop's own
    // skips all four characters.
    if (field[i] == '\\' && i + 3 < field.size() && digit(i + 1) && digit(i + 2) && digit(i + 3)) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

std::vector<Node> cd_nodes(const std::string &sysfs_root) {
  std::vector<std::pair<long, std::string>> found;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(sysfs_root, ec)) {
    std::string name = entry.path().filename().string();
    auto number = sg_number(name);
    if (!number) continue;
    // An empty optional is unequal to any number, so a device whose type cannot be read is passed
    // over as well.
    if (device_type(sysfs_root, name) != kCdDvdType) continue;
    found.emplace_back(*number, name);
  }
  // Sorted by number, not by name: sg2 comes before sg10, where text order would swap them and
  // change the drives' positions.
  std::sort(found.begin(), found.end());
  std::vector<Node> nodes;
  for (const auto &[number, name] : found) nodes.push_back(node_of(sysfs_root, "/dev/" + name, name));
  return nodes;
}

std::optional<std::vector<Node>> named_nodes(const std::string &list, const std::string &sysfs_root,
                                             std::string &error) {
  std::vector<Node> nodes;
  std::stringstream in(list);
  // "a,,b" yields an empty name and is refused below, but a single trailing comma yields none and
  // passes. An empty list runs no turn at all and is caught by the count after the loop.
  for (std::string path; std::getline(in, path, ',');) {
    if (path.empty()) {
      error = "CDRWFLASH_DEVICES: an empty name in \"" + list + "\"";
      return std::nullopt;
    }
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    // A path that cannot be resolved is judged by its own last part, so it still has to look like
    // sgN and be known to sysfs.
    std::string name = (ec ? fs::path(path) : real).filename().string();
    if (!sg_number(name)) {
      error = path + " is not a SCSI generic node (/dev/sgN)";
      return std::nullopt;
    }
    auto type = device_type(sysfs_root, name);
    if (!type) {
      error = path + ": no SCSI generic device " + name + " in " + sysfs_root;
      return std::nullopt;
    }
    if (*type != kCdDvdType) {
      error = path + " is not a CD/DVD drive (SCSI device type " + std::to_string(*type) + "); it is left alone";
      return std::nullopt;
    }
    // The node checked is the one opened: a link named is followed now.
    nodes.push_back(node_of(sysfs_root, ec ? path : real.string(), name));
  }
  if (nodes.empty() || nodes.size() > 4) {
    error = "CDRWFLASH_DEVICES names one to four drives, not " + std::to_string(nodes.size());
    return std::nullopt;
  }
  return nodes;
}

std::optional<bool> is_mounted(const Node &node, const std::string &mounts_path) {
  std::ifstream in(mounts_path);
  // Tested before the block name, so an unreadable table gives nullopt even for a node that has no
  // block device.
  if (!in) return std::nullopt;
  if (node.block.empty()) return false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string source;
    if (!(fields >> source)) continue;
    source = unescape(source);
    if (source == "/dev/" + node.block) return true;
    // Sources such as "proc" or "tmpfs" are not paths; canonical would look them up from the
    // working directory.
    if (source.empty() || source[0] != '/') continue;
    std::error_code ec;
    fs::path real = fs::canonical(source, ec);
    if (!ec && real == fs::path("/dev/" + node.block)) return true;
  }
  return false;
}

std::string holder(const Node &node, const std::string &proc_root) {
  std::vector<std::string> pids;
  for (const fs::path &entry : entries_of(proc_root))
    if (all_digits(entry.filename().string())) pids.push_back(entry.filename().string());
  // Shorter first, then by text, is numeric order for pids without converting them: 99 comes
  // before 100.
  std::sort(pids.begin(), pids.end(), [](const std::string &a, const std::string &b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  // When this link cannot be read, every mount found is reported as being in another namespace.
  std::string own_namespace = link_of(proc_root + "/self/ns/mnt");
  // mountinfo: ID PARENT MAJOR:MINOR ROOT MOUNT-POINT ...
  for (const std::string &pid : pids) {
    std::ifstream in(proc_root + "/" + pid + "/mountinfo");
    for (std::string line; !node.dev.empty() && std::getline(in, line);) {
      std::istringstream fields(line);
      std::string id, parent, dev, root, point;
      // Matched by device number, since the source name may differ from one mount to another while
      // the number stays the same.
      if (!(fields >> id >> parent >> dev >> root >> point) || dev != node.dev) continue;
      std::string space = link_of(proc_root + "/" + pid + "/ns/mnt");
      bool elsewhere = own_namespace.empty() || space != own_namespace;
      return "is mounted on " + unescape(point) + (elsewhere ? " (another mount namespace)" : "") +
             ": unmount it first";
    }
  }
  std::string device = "/dev/" + node.block;
  for (const std::string &pid : pids) {
    // A process whose descriptors may not be read gives an empty list and is passed over, so the
    // search can miss the real holder; the last return covers that.
    for (const fs::path &fd : entries_of(proc_root + "/" + pid + "/fd")) {
      if (link_of(fd) != device) continue;
      std::string name;
      std::getline(std::ifstream(proc_root + "/" + pid + "/comm"), name);
      return "is open in process " + pid + " (" + name + "): end it first";
    }
  }
  return "is in use by another program: it cannot be held alone";
}

}  // namespace sg
