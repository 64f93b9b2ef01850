// The locator's scan of a large program file against reading the same file
// in 40960-byte windows: the scan should cost at most twice the read.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "image/image.h"
#include "image_format.h"
#include "platform/dos.h"
#include "platform/drives/machine_file.h"
#include "platform/sim/machine.h"
#include "transport/interrupt_capture.h"
#include "transport/packet_engine.h"

namespace {

constexpr size_t kFileSize = 64u << 20;

// A 64 MiB file of pseudo-random bytes with no header, so the scan runs to
// its end; made once, removed at exit.
class BigFile {
 public:
  BigFile() {
    path_ = (std::filesystem::temp_directory_path() / ("cdrw-image-bench-" + std::to_string(::getpid()))).string();
    const imagetool::Bytes bytes = imagetool::filler(11, kFileSize);
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), kFileSize);
  }
  ~BigFile() { std::remove(path_.c_str()); }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

const BigFile &big_file() {
  static BigFile file;
  return file;
}

// One simulated PC for the whole benchmark program: the files go through it.
sim::Machine &machine() {
  static std::ostringstream output;
  static host::Settings settings = [] {
    host::Settings s;
    s.output = &output;
    return s;
  }();
  static sim::Machine m(sim::default_machine(), settings);
  return m;
}

int64_t read_windows() {
  int handle = 0;
  dos_open(big_file().path().c_str(), &handle);
  int64_t total = 0;
  for (int32_t n; (n = dos_read(handle, receive_mem, BANK_SIZE)) > 0;) total += n;
  dos_close(handle);
  return total;
}

void scan() {
  dos_open(big_file().path().c_str(), &rfd);
  filesize = dos_filelength(rfd);
  FindEntryPoint();
  dos_close(rfd);
}

void ReadInWindows(benchmark::State &state) {
  machine();
  for (auto _ : state) benchmark::DoNotOptimize(read_windows());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(ReadInWindows)->Unit(benchmark::kMillisecond);

void FindEntryPointScan(benchmark::State &state) {
  machine();
  for (auto _ : state) {
    scan();
    benchmark::DoNotOptimize(data_address[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(FindEntryPointScan)->Unit(benchmark::kMillisecond);

// Both, alternately, so the ratio compares like with like; goal: ratio <= 2.
void ScanOverRead(benchmark::State &state) {
  machine();
  double read_s = 0, scan_s = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(read_windows());
    auto t1 = std::chrono::steady_clock::now();
    scan();
    auto t2 = std::chrono::steady_clock::now();
    read_s += std::chrono::duration<double>(t1 - t0).count();
    scan_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = 1000 * read_s / n;
  state.counters["scan_ms"] = 1000 * scan_s / n;
  state.counters["ratio"] = scan_s / read_s;
}
BENCHMARK(ScanOverRead)->Unit(benchmark::kMillisecond);

}  // namespace
