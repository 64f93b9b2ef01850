// The simulated PC's speed: a firmware bank through the data port, a program
// waiting in clock and delay calls, and the host time a paced wait costs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <sstream>

#include "build_config.h"
#include "platform/dos.h"
#include "platform/drives/machine_file.h"
#include "platform/hw.h"
#include "platform/sim/hardware.h"
#include "platform/sim/machine.h"

namespace {

class BenchPc {
 public:
  explicit BenchPc(host::Pace pace = {}) {
    host::Settings settings;
    settings.pace = pace;
    settings.output = &output_;
    settings.input = &input_;
    machine_ = std::make_unique<sim::Machine>(config(), settings);
  }
  sim::Machine &machine() { return *machine_; }

 private:
  static sim::MachineConfig config() {
    sim::MachineConfig m = sim::default_machine();
    m.drives[1].flash_ms = 0;
    return m;
  }
  std::ostringstream output_;
  std::istringstream input_;
  std::unique_ptr<sim::Machine> machine_;
};

void wait_not_busy() {
  while (inportb(0x1F7) & 0x80) {
  }
}

// One upgrade-page bank, bank 0 over and over: packet, 20480 words, status.
void BM_BankThroughOutport(benchmark::State &state) {
  BenchPc pc;
  static uint8_t bank[40960];
  for (size_t i = 0; i < sizeof bank; ++i) bank[i] = static_cast<uint8_t>(i);
  uint16_t sum = 0;
  for (uint8_t b : bank) sum = static_cast<uint16_t>(sum + b);
  const std::array<uint8_t, 12> packet = {
      0x55, 0,    0x2B, CDRW_VENDOR_SIGNATURE_0,        CDRW_VENDOR_SIGNATURE_1,   CDRW_VENDOR_SIGNATURE_2,
      0,    0xA0, 0x00, static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum), 0};
  for (auto _ : state) {
    outportb(0x1F6, 0xB0);
    wait_not_busy();
    outportb(0x1F4, 0x00);
    outportb(0x1F5, 0xA0);
    outportb(0x1F7, 0xA0);
    while (!(inportb(0x1F7) & 0x08)) {
    }
    for (int k = 0; k < 6; ++k) outport(0x1F0, static_cast<uint16_t>(packet[2 * k] | packet[2 * k + 1] << 8));
    while ((inportb(0x1F7) & 0x88) != 0x08) {
    }
    for (size_t w = 0; w < sizeof bank / 2; ++w)
      outport(0x1F0, static_cast<uint16_t>(bank[2 * w] | bank[2 * w + 1] << 8));
    wait_not_busy();
    if (inportb(0x1F7) & 0x01) state.SkipWithError("the drive refused the bank");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 40960);
}
BENCHMARK(BM_BankThroughOutport)->Unit(benchmark::kMicrosecond);

// A program waiting 12 virtual seconds the way the search for drives does:
// status reads, 100 ms delays and clock reads.
void BM_Wait12VirtualSeconds(benchmark::State &state) {
  for (auto _ : state) {
    BenchPc pc;
    int32_t end = bios_ticks() + 218;  // 12 s
    for (int i = 0; i < 60; ++i) {
      inportb(0x177);
      delay(100);
    }
    while (bios_ticks() < end) inportb(0x1F7);
    benchmark::DoNotOptimize(end);
  }
}
BENCHMARK(BM_Wait12VirtualSeconds)->Unit(benchmark::kMillisecond);

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// In real-time pace: the share of wall time a waiting program costs in CPU.
void BM_PacedWaitCpuShare(benchmark::State &state) {
  double share = 0;
  for (auto _ : state) {
    BenchPc pc(host::Pace{1});
    auto wall0 = std::chrono::steady_clock::now();
    double cpu0 = cpu_seconds();
    int32_t end = bios_ticks() + 10;  // about half a second
    while (bios_ticks() < end) inportb(0x1F7);
    delay(200);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    share = (cpu_seconds() - cpu0) / wall;
  }
  state.counters["cpu_share_percent"] = share * 100;
}
BENCHMARK(BM_PacedWaitCpuShare)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
