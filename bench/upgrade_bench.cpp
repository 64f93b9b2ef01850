// A whole default upgrade (service download, laser adjustment, new firmware:
// about two virtual minutes) run as the built program on the default PC at
// max pace. Goals: under 100 ms wall per run, under 10 MiB peak resident.
//
// The program is build/cdrwflash next to this benchmark's folder, or the
// one CDRWFLASH_PROGRAM names; it runs in its own folder, where the build
// left service.bin.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::filesystem::path program_path() {
  if (const char *given = std::getenv("CDRWFLASH_PROGRAM")) return given;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "cdrwflash";
}

struct ChildRun {
  int status = -1;
  long peak_kib = 0;
};

// One run of the program with stdin and stdout on /dev/null.
ChildRun run_program(const std::filesystem::path &program) {
  ChildRun run;
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    if (chdir(program.parent_path().c_str()) != 0) _exit(127);
    setenv("CDRWFLASH_SPEED", "max", 1);
    unsetenv("CDRWFLASH_MACHINE");
    unsetenv("CDRWFLASH_TRACE");
    unsetenv("CDRWFLASH_TIME_LIMIT");
    std::string path = program.string();
    char *argv[] = {path.data(), nullptr};
    execv(path.c_str(), argv);
    _exit(127);
  }
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.peak_kib = usage.ru_maxrss;
  return run;
}

void BM_DefaultUpgrade(benchmark::State &state) {
  const auto program = program_path();
  if (!std::filesystem::exists(program)) {
    state.SkipWithError(("no program at " + program.string()).c_str());
    return;
  }
  long peak_kib = 0;
  for (auto _ : state) {
    ChildRun run = run_program(program);
    if (run.status != 0) {
      state.SkipWithError(("the upgrade ended with status " + std::to_string(run.status)).c_str());
      return;
    }
    if (run.peak_kib > peak_kib) peak_kib = run.peak_kib;
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}
BENCHMARK(BM_DefaultUpgrade)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
