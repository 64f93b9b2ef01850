// The SCSI generic nodes that stand at the program's four positions: the
// first four CD/DVD drives in sg order, or the ones CDRWFLASH_DEVICES names.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace sg {

constexpr int kCdDvdType = 5;  // SCSI peripheral device type of a CD/DVD drive

struct Node {
  std::string path;   // /dev/sgN
  std::string name;   // sgN
  std::string block;  // the drive's block device (srM), empty when none is bound
  std::string dev;    // its device number, "major:minor" as sysfs has it
};

// Every CD/DVD drive under `sysfs_root` (normally /sys/class/scsi_generic),
// in sg order. Devices of other types are not looked at further.
std::vector<Node> cd_nodes(const std::string &sysfs_root);

// The nodes of a comma-separated list, each checked against sysfs to be a
// CD/DVD drive; nullopt and `error` for a list it refuses.
std::optional<std::vector<Node>> named_nodes(const std::string &list, const std::string &sysfs_root,
                                             std::string &error);

// Whether the mount table (/proc/self/mounts) has the node's block device
// mounted, by its name or through a link to it; nullopt when the table
// cannot be read.
std::optional<bool> is_mounted(const Node &node, const std::string &mounts_path);

// What holds the node's block device, as far as /proc (`proc_root`) shows
// it, in words that follow the node's name in a refusal: a mount in any
// mount namespace, else a process that has it open.
std::string holder(const Node &node, const std::string &proc_root);

}  // namespace sg
