// The simulated PC's drives behind Wine's drive letters, for tests: loaded
// into the Wine processes with LD_PRELOAD, it answers the SG_IO that Wine's
// ntdll makes of IOCTL_SCSI_PASS_THROUGH_DIRECT on the file a letter's
// dosdevices entry names. That file is opened by wineserver and handed over,
// so it is known by its device and inode, not by its name. Other ioctl
// calls on it are refused as a file's would be; every other call goes to
// the C library.
//   CDRWFLASH_WINE_DRIVES  the files of the letters, in letter order: the
//                          nth stands for the machine's nth ATAPI device
//   CDRWFLASH_MACHINE      the machine file (default: the default PC)
//   CDRWFLASH_TRACE        the bus trace, written out after each command
//   CDRWFLASH_FAKE_SIGNAL  "SIGNAL OPCODE N,...": the signal reaches the Wine
//                          process while the Nth command of that opcode runs
//                          (Wine makes SIGINT the program's Ctrl-C)
// The drives' clock runs on as the wall clock does between two commands,
// and as fast as their events go within one.
#include <dlfcn.h>
#include <scsi/sg.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/drives/ide_device.h"
#include "platform/drives/machine_file.h"
#include "platform/host/clock.h"
#include "platform/host/settings.h"
#include "platform/sg/fake/atapi_host_adapter.h"
#include "platform/sg/fake/sg_answer.h"
#include "platform/sim/hardware.h"

namespace {

int64_t wall_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Letter {
  dev_t device;
  ino_t inode;
};

// The letters' files, known before any drive is made: Wine's own processes
// ask other things of them, and never need a drive.
const std::vector<Letter> &letters() {
  static const std::vector<Letter> found = [] {
    std::vector<Letter> out;
    const char *list = std::getenv("CDRWFLASH_WINE_DRIVES");
    std::stringstream in(list ? list : "");
    for (std::string path; std::getline(in, path, ',');) {
      struct stat st {};
      if (stat(path.c_str(), &st) == 0) out.push_back({st.st_dev, st.st_ino});
    }
    return out;
  }();
  return found;
}

int letter_of(int fd) {
  struct stat st {};
  if (letters().empty() || fstat(fd, &st) != 0) return -1;
  for (size_t i = 0; i < letters().size(); ++i)
    if (letters()[i].device == st.st_dev && letters()[i].inode == st.st_ino) return static_cast<int>(i);
  return -1;
}

class Bus {
 public:
  Bus() {
    host::Settings settings;
    if (const char *trace = std::getenv("CDRWFLASH_TRACE"); trace && *trace) {
      trace_.open(trace, std::ios::trunc);
      settings.trace = &trace_;
    }
    std::string error;
    const char *machine = std::getenv("CDRWFLASH_MACHINE");
    std::optional<sim::MachineConfig> config =
        machine && *machine ? sim::load_machine_file(machine, error) : sim::default_machine();
    if (!config) {
      std::fprintf(stderr, "wine drive: %s\n", error.c_str());
      std::abort();
    }
    hw_ = std::make_unique<sim::Hardware>(clock_, *config, settings);
    std::stringstream list(std::getenv("CDRWFLASH_FAKE_SIGNAL") ? std::getenv("CDRWFLASH_FAKE_SIGNAL") : "");
    for (std::string item; std::getline(list, item, ',');) {
      SignalAt at{};
      if (std::sscanf(item.c_str(), "%i %i %i", &at.signal, &at.opcode, &at.nth) == 3) signals_.push_back(at);
    }
    // The kernel attaches CD/DVD drives only; a device that never answers
    // is not attached at all.
    for (int position = 0; position < 4; ++position) {
      sim::IdeDevice *device = hw_->device(position);
      if (device && std::string(device->kind()) == "atapi")
        adapters_.push_back(std::make_unique<sim::AtapiHostAdapter>(clock_, *hw_, position));
    }
  }

  int sg_io(int letter, sg_io_hdr_t &io) {
    if (io.interface_id != 'S' || io.cmd_len < 6 || io.cmd_len > 16) {
      errno = EINVAL;
      return -1;
    }
    if (static_cast<size_t>(letter) >= adapters_.size()) {
      errno = ENXIO;  // the drive went away
      return -1;
    }
    int64_t now = wall_ns();
    if (last_wall_) clock_.advance_to(clock_.now() + (now - last_wall_));
    std::array<uint8_t, 12> packet{};
    std::memcpy(packet.data(), io.cmdp, io.cmd_len < 12 ? io.cmd_len : 12);
    int seen = ++opcodes_seen_[packet[0]];
    for (const SignalAt &at : signals_) {
      if (at.opcode != packet[0] || at.nth != seen) continue;
      std::raise(at.signal);
      // Wine hands the event to the program on a thread of its own.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    sim::DataDirection direction = io.dxfer_direction == SG_DXFER_FROM_DEV ? sim::DataDirection::from_device
                                   : io.dxfer_direction == SG_DXFER_TO_DEV ? sim::DataDirection::to_device
                                                                           : sim::DataDirection::none;
    host::Nanos start = clock_.now();
    sim::AdapterResult r = adapters_[static_cast<size_t>(letter)]->execute(
        packet, direction, static_cast<uint8_t *>(io.dxferp), io.dxfer_len,
        static_cast<host::Nanos>(io.timeout) * host::kMilli);
    sgtest::answer(io, r, clock_.now() - start);
    trace_.flush();
    last_wall_ = wall_ns();
    return 0;
  }

 private:
  host::Clock clock_;
  std::ofstream trace_;
  std::unique_ptr<sim::Hardware> hw_;
  std::vector<std::unique_ptr<sim::AtapiHostAdapter>> adapters_;
  int64_t last_wall_ = 0;
  struct SignalAt {
    int signal, opcode, nth;
  };
  std::vector<SignalAt> signals_;
  std::map<int, int> opcodes_seen_;
};

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void *arg = va_arg(args, void *);
  va_end(args);
  int letter = letter_of(fd);
  if (letter < 0) {
    using Ioctl = int (*)(int, unsigned long, void *);
    static Ioctl next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    return next(fd, request, arg);
  }
  if (request != SG_IO) {
    errno = ENOTTY;
    return -1;
  }
  static Bus bus;
  return bus.sg_io(letter, *static_cast<sg_io_hdr_t *>(arg));
}
