// The drives at the program's four positions, reached through the SCSI
// generic nodes: opened when first used, checked and held exclusively once
// the upgrade of one begins (the sg node and the drive's block node, the
// kernel's media polling off), each command submitted once.
#pragma once
#include <scsi/sg.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/common/pass_through.h"
#include "platform/sg/nodes.h"
#include "platform/sg/sg_calls.h"

namespace sg {

using common::kBankBytes;
using common::kBankTimeoutMs;
using common::kCommandTimeoutMs;
using common::kSlowCommandTimeoutMs;
using common::timeout_ms;

class Drives {
 public:
  using Say = std::function<void(const std::string &line)>;
  // Measures the wall time of each SG_IO call, so the program's clock can
  // follow the time the kernel spent.
  using Spent = std::function<void(int64_t nanoseconds)>;

  Drives(std::vector<Node> nodes, const SgCalls &calls, std::string mounts_path, Say say, Spent spent = nullptr);
  ~Drives();
  Drives(const Drives &) = delete;
  Drives &operator=(const Drives &) = delete;

  // Keeps the machine up from the first bank to the release: `inhibit` is
  // asked once, with "firmware upgrade of " and the drive (see inhibit.h),
  // and `tell` gives the one line when it cannot be. Until set, nothing is
  // asked.
  using Inhibit = std::function<int(const std::string &why, std::string &error)>;
  void set_inhibitor(Inhibit inhibit, Say tell);

  // Where the running system's /proc and /sys/block are; until set, neither
  // is looked at (nobody's holder is named, the polling is left alone).
  void set_system(std::string proc_root, std::string block_root);

  bool present(int position) const;
  // The checks before the upgrade: not mounted, the block node and the sg
  // node held exclusively, a bank fits; then the media polling off.
  bool claim(int position);
  // 1 good, 0 failed (`error` set), -1 refused (said why).
  int command(int position, const uint8_t packet[12], uint8_t direction, uint8_t *buffer, uint32_t length,
              uint8_t &error);
  // Every node let go, the media polling as it was found.
  void release();

  const Node &node(int position) const { return nodes_[static_cast<size_t>(position)]; }

 private:
  bool open(int position, bool exclusive);
  bool hold_block(int position);
  void quiet_polling(int position);
  void keep_awake(int position);
  int submit(int fd, sg_io_hdr_t &io);
  void refuse(const Node &node, const std::string &why) const;

  std::vector<Node> nodes_;
  const SgCalls &calls_;
  std::string mounts_path_;
  Say say_;
  Spent spent_;
  std::string proc_root_;
  std::string block_root_;
  std::array<int, 4> fds_{-1, -1, -1, -1};
  std::array<int, 4> holds_{-1, -1, -1, -1};  // the block nodes
  std::array<std::string, 4> polling_;        // events_poll_msecs as found; empty: untouched
  Inhibit inhibit_;
  Say tell_;
  bool inhibit_asked_ = false;
  int awake_ = -1;  // the inhibitor lock
};

// The drives the platform functions reach (set by the start-up).
void set_drives(Drives *drives);

}  // namespace sg
