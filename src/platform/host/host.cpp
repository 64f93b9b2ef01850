#include "platform/host/host.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/dos.h"
#include "platform/host/console.h"
#include "platform/host/files.h"

namespace host {

namespace {
Host *g_current = nullptr;
}

Host::Host(const Settings &settings)
    : settings_(settings),
      clock_(settings.pace, settings.time_limit),
      files_(std::make_unique<Files>()),
      console_(std::make_unique<Console>(clock_, settings_)) {
  // Throwing here destroys the members but does not run ~Host, so the earlier host stays
  // registered.
  if (g_current) throw std::logic_error("a host exists already");
  g_current = this;
}

Host::~Host() { g_current = nullptr; }

Host &Host::current() {
  if (!g_current) throw std::logic_error("no host");
  return *g_current;
}

bool Host::exists() { return g_current != nullptr; }

int Host::run(Entry entry, int argc, char *argv[], std::ostream &errors) {
  int status = 0;
  try {
    status = entry(argc, argv);
  } catch (const ProgramExit &exit) {
    status = exit.status;
  } catch (const TimeLimitReached &limit) {
    errors << "cdrwflash: time limit of " << static_cast<double>(limit.limit) / kSecond << " s reached\n";
    status = 124;
  }
  console_->finish();
  return at_end(errors, status);
}

void say_on_screen(const std::string &line) {
  if (wherex() != 1) dos_printf("\n");
  dos_printf("%s\n", line.c_str());
}

ProgramArguments::ProgramArguments(int argc, char *argv[]) : program_(program_path(argc > 0 ? argv[0] : nullptr)) {
  // Points into program_'s own buffer, so the pointer holds only while this object lives and
  // program_ is unchanged.
  values_.push_back(program_.data());
  for (int i = 1; i < argc; ++i) values_.push_back(argv[i]);
  values_.push_back(nullptr);
}

std::string program_path(const char *given) {
#ifdef _WIN32
  // Windows' start-up gives its module's path (under Wine, /proc/self/exe
  // would be Wine's loader).
  return given ? given : "";
#else
  std::error_code ec;
  auto path = std::filesystem::canonical("/proc/self/exe", ec);
  if (!ec) return path.string();
  return given ? given : "";
#endif
}

}  // namespace host
