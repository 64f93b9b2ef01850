// Wall time of the transport on the simulated PC at max pace: the search of
// an empty PC (12 virtual seconds of signature waits) and one firmware bank
// of 40960 bytes through the packet engine. Goals: under 50 ms and under
// 2 ms of wall time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "commands/catalogue.h"
#include "commands/discovery.h"
#include "platform/drives/machine_file.h"
#include "platform/sim/hardware.h"
#include "platform/sim/machine.h"
#include "transport/interrupt_capture.h"
#include "transport/packet_engine.h"
#include "transport/registers.h"

namespace {

struct Pc {
  std::ostringstream output;
  std::istringstream input;
  std::unique_ptr<sim::Machine> machine;

  explicit Pc(const std::string &toml) {
    std::string error;
    auto config = toml.empty() ? std::optional<sim::MachineConfig>(sim::default_machine())
                               : sim::parse_machine_text(toml, "bench.toml", error);
    host::Settings settings;  // max pace, no trace
    settings.output = &output;
    settings.input = &input;
    machine = std::make_unique<sim::Machine>(*config, settings);
  }
};

void DiscoveryOfAnEmptyPc(benchmark::State &state) {
  double virtual_seconds = 0;
  for (auto _ : state) {
    Pc pc("[pc]\n");
    save_org_mask();
    memset(found_drive, 0, sizeof found_drive);
    int16_t found = find_drives();
    restore_all_irq();
    if (found != 0) state.SkipWithError("a drive was found on an empty PC");
    virtual_seconds = static_cast<double>(pc.machine->clock().now()) / host::kSecond;
  }
  state.counters["virtual_s"] = virtual_seconds;
}
BENCHMARK(DiscoveryOfAnEmptyPc)->Unit(benchmark::kMillisecond);

void DataOutBank(benchmark::State &state) {
  Pc pc("");  // the drive on primary slave
  save_org_mask();
  set_all_port_value(0x1F0);
  drive_sel = 0xB0;
  trap_irq();
  memsize = 40960;
  memset(receive_mem, 0, sizeof receive_mem);  // bank 0 with the running sum 0000
  for (auto _ : state) {
    if (!Dispatch(0x55, 1)) {
      state.SkipWithError("the drive refused the bank");
      break;
    }
  }
  restore_all_irq();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 40960);
}
BENCHMARK(DataOutBank)->Unit(benchmark::kMicrosecond);

}  // namespace
