// The boot image under QEMU (TCG), from power-on to the program's first
// line, for each way in: the Linux entry by UEFI (OVMF) and by BIOS
// (SeaBIOS), from the image as a CD and as a USB stick (a CD drive beside
// it), and the bare-PC entry by BIOS. The entry's key is typed as soon
// as GRUB's menu is up, so the figures are the firmware's, GRUB's, and the
// entry's own start. Reported as counters (seconds): menu_s, first_line_s;
// and the sizes of the image and of the Linux entry's initramfs (MiB).
// Needs `make dist`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "qemu/qemu_support.h"

namespace {

using namespace qemutest;

constexpr const char *kMenuUp = "Use the ^ and v keys to select which entry is highlighted.";
constexpr const char *kFirstLine = "CDRW Firmware Upgrade program";

void boot_to_first_line(benchmark::State &state, Firmware firmware, const char *key, bool stick = false) {
  fs::path image = boot_image(CDRW_DIST);
  if (image.empty() || !Qemu::missing(firmware).empty()) {
    state.SkipWithError("no boot image (make dist), or no QEMU or OVMF");
    return;
  }
  fs::path work = fresh_work(CDRW_BENCH_WORK, "boot");
  fs::copy_file(image, work / "image");
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto since_start = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::vector<Device> devices = {{0, "cd", "image", true}, {1, "cd"}};
    if (stick) devices = {{0, "usb", "image", true}, {0, "cd"}};
    QemuSession qemu(work, Qemu::pc_command(firmware, work, devices, false, true));
    if (!qemu.wait_for(kMenuUp)) {
      state.SkipWithError("GRUB's menu did not come");
      return;
    }
    state.counters["menu_s"] = since_start();
    qemu.type(key);
    if (!qemu.wait_for(kFirstLine)) {
      state.SkipWithError("the program's first line did not come");
      return;
    }
    state.SetIterationTime(since_start());
    state.counters["first_line_s"] = since_start();
  }
  state.counters["image_MiB"] = static_cast<double>(fs::file_size(image)) / (1 << 20);
  state.counters["initramfs_MiB"] = static_cast<double>(fs::file_size(CDRW_LINUX_INITRD)) / (1 << 20);
}

}  // namespace

BENCHMARK_CAPTURE(boot_to_first_line, linux_uefi, Firmware::uefi, "a")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(boot_to_first_line, linux_bios, Firmware::bios, "a")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(boot_to_first_line, linux_uefi_usb, Firmware::uefi, "a", true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(boot_to_first_line, linux_bios_usb, Firmware::bios, "a", true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(boot_to_first_line, bare_pc_bios, Firmware::bios, "u")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
