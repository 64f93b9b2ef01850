// A fake SCSI generic bus for tests: the simulated PC's devices as sg nodes
// (in position order, as the kernel would number them), and the SG_IO call
// handed to each drive's command set through a host adapter.
#pragma once
#include <poll.h>
#include <scsi/sg.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sg/fake/atapi_host_adapter.h"
#include "platform/sg/nodes.h"
#include "platform/sg/sg_calls.h"
#include "platform/sim/hardware.h"

namespace sgtest {

class FakeBus {
 public:
  FakeBus(host::Clock &clock, sim::Hardware &hw);
  ~FakeBus();

  // The CD/DVD drives, in sg order.
  const std::vector<sg::Node> &cd_nodes() const { return cd_nodes_; }
  // The calls, reaching this bus (the one that exists).
  static const sg::SgCalls &calls();

  // What a test makes the kernel answer.
  int open_errno = 0;           // every open fails with this
  bool block_busy = false;      // the drives' block nodes are held by someone else
  int reserved_limit = 131072;  // the largest transfer, as SG_GET_RESERVED_SIZE caps it
  // A signal that reaches the program while the nth command of an opcode
  // runs, as an operator's Ctrl-C or a kill would.
  struct SignalAt {
    int signal;
    uint8_t opcode;
    int nth;
  };
  std::vector<SignalAt> signals;

  // Commands submitted.
  int commands() const { return commands_; }
  // Block nodes the program holds now.
  int block_holds() const { return static_cast<int>(block_fds_.size()); }

 private:
  struct Device {
    std::string name;
    int type;
    sim::IdeDevice *device;
    std::unique_ptr<sim::AtapiHostAdapter> adapter;
    int open_count = 0;
    bool exclusive = false;
  };

  int open(const char *path, int flags);
  int open_block(const char *path, int flags);
  int close(int fd);
  int ioctl(int fd, unsigned long request, void *arg);
  ssize_t write(int fd, const void *data, size_t length);
  int poll(struct pollfd *fds, nfds_t count);
  ssize_t read(int fd, void *data, size_t length);
  int sg_io(Device &d, void *arg);

  host::Clock &clock_;
  std::vector<Device> devices_;
  std::vector<sg::Node> cd_nodes_;
  std::map<int, size_t> fds_;
  std::map<int, std::string> block_fds_;
  std::map<int, sg_io_hdr_t> answers_;  // a written command's header, done, until read
  std::map<int, int> reserved_;
  int next_fd_ = 100;
  int commands_ = 0;
  std::map<uint8_t, int> opcodes_seen_;
};

}  // namespace sgtest
