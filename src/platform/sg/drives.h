// The drives at the program's four positions, reached through SG_IO: opened
// when first used, checked and held exclusively once the upgrade of one
// begins, each command one SG_IO call.
#pragma once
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

  bool present(int position) const;
  // The checks before the upgrade: not mounted, held exclusively, a bank fits.
  bool claim(int position);
  // 1 good, 0 failed (`error` set), -1 refused (said why).
  int command(int position, const uint8_t packet[12], uint8_t direction, uint8_t *buffer, uint32_t length,
              uint8_t &error);
  void release();

  const Node &node(int position) const { return nodes_[static_cast<size_t>(position)]; }

 private:
  bool open(int position, bool exclusive);
  void refuse(const Node &node, const std::string &why) const;

  std::vector<Node> nodes_;
  const SgCalls &calls_;
  std::string mounts_path_;
  Say say_;
  Spent spent_;
  std::array<int, 4> fds_{-1, -1, -1, -1};
};

// The drives the platform functions reach (set by the start-up).
void set_drives(Drives *drives);

}  // namespace sg
