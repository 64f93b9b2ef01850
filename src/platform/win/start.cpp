// cdrwflash.exe's start-up: the console as the simulated PC has it, in real
// time (VT sequences where the console takes them, its attributes where
// not); the drives from the drive letters or CDRWFLASH_DEVICES; then the
// program.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/console.h"
#include "platform/host/settings.h"
#include "platform/rehearsal/test_firmware.h"
#include "platform/win/console_renderer.h"
#include "platform/win/decisions.h"
#include "platform/win/drives.h"
#include "platform/win/program.h"

namespace {

bool is_cd(char letter) {
  char root[] = "X:\\";
  root[0] = letter;
  return GetDriveTypeA(root) == DRIVE_CDROM;
}

// Windows 10's console draws VT sequences once asked to; older ones are
// drawn into with the console's own calls.
bool console_takes_vt() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(out, &mode)) return false;
  constexpr DWORD kVirtualTerminal = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
  if (!SetConsoleMode(out, mode | kVirtualTerminal)) return false;
  SetConsoleOutputCP(CP_UTF8);
  return true;
}

// The PC's maker as Windows keeps it; empty when it has none (an older
// Windows may keep no such value).
std::string system_manufacturer() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\BIOS", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return "";
  char name[128] = {};
  DWORD size = sizeof name - 1, type = 0;
  LONG read = RegQueryValueExA(key, "SystemManufacturer", nullptr, &type, reinterpret_cast<BYTE *>(name), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS && type == REG_SZ ? std::string(name) : std::string();
}

// The program's own file, whatever the command line called it.
std::string module_path() {
  char path[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

}  // namespace

// QEMU (also under KVM) and Bochs, by the maker their firmware names.
bool rehearsal::running_on_emulator() { return win::emulator_maker(system_manufacturer()); }

int main(int argc, char *argv[]) {
  // The screen's bytes as the other programs write them: "\n", not "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  host::Settings settings;
  host::console_settings_from_environment(settings);
  if (settings.stdout_is_terminal && !console_takes_vt()) {
    bool colour = !settings.no_color;
    settings.user_renderer = [colour](const host::Screen &screen) {
      return std::make_unique<win::ConsoleRenderer>(screen, GetStdHandle(STD_OUTPUT_HANDLE), colour);
    };
  }
  settings.pace.speed = 1;

  std::vector<char> letters;
  const char *list = std::getenv("CDRWFLASH_DEVICES");
  if (list && *list) {
    std::string error;
    auto named = win::named_letters(list, is_cd, error);
    if (!named) {
      std::cerr << "cdrwflash: " << error << '\n';
      return 1;
    }
    letters = *named;
  } else {
    letters = win::first_cd_letters(GetLogicalDrives(), is_cd);
  }

  std::string self = module_path();
  std::vector<char *> args(argv, argv + argc);
  if (!self.empty() && argc > 0) args[0] = self.data();
  args.push_back(nullptr);

  try {
    win::ProgramHost host(settings);
    // The program's clock follows the time each command spent in Windows.
    host::Clock &clock = host.clock();
    win::Drives drives(
        letters, host::say_on_screen, [&host](const std::string &line) { host.note(line); },
        [&clock](int64_t ns) { clock.advance_to(clock.now() + ns); });
    // Which letter stands at which position, beside the screen (the
    // listing itself is the other programs' to the letter).
    if (!letters.empty()) {
      std::string line = "cdrwflash: the positions are the drive letters";
      for (size_t i = 0; i < letters.size(); ++i)
        line += std::string(i ? ", " : " ") + std::to_string(i) + " = " + letters[i] + ":";
      host.console().aside(line + ".");
    }
    return win::run_program(host, drives, argc, args.data());
  } catch (const std::exception &e) {  // a mirror that cannot be written, before any drive is touched
    std::cerr << "cdrwflash: " << e.what() << '\n';
    return 1;
  }
}
