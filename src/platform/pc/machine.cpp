// The command line, the machine we run on, and the end of a run.
#include <stdint.h>
#include <string.h>

#include "platform/common/left_as_found.h"
#include "platform/dos.h"
#include "platform/hw.h"
#include "platform/pc/multiboot.h"
#include "platform/pc/pc.h"
#include "platform/rehearsal/test_firmware.h"
#include "platform/x86/cmdline.h"
#include "platform/x86/cpu.h"

namespace {

constexpr int kMaxArgs = 32;
char command_line[1024];
char *words[kMaxArgs + 1];
// The program's name where the loader does not say it.
char own_name[] = "cdrwflash.elf";

bool qemu = false;
bool path_in_command_line = true;

// QEMU's isa-debug-exit device: QEMU ends with status (value << 1) | 1.
constexpr uint16_t DEBUG_EXIT_PORT = 0xF4;
// QEMU's debug console: the machine's own remarks, apart from the screen.
constexpr uint16_t DEBUGCON_PORT = 0xE9;

// What a run must leave as it found it.
common::MachineState at_start;

void debugcon_line(void *, const char *line) {
  for (; *line; ++line) x86::out8(DEBUGCON_PORT, static_cast<uint8_t>(*line));
}

common::MachineState machine_now() { return {x86::in8(0x21), x86::in8(0xA1), getvect(0x76), getvect(0x77)}; }

// With interrupts off: a key pressed on the keyboard (its make code; the
// release of a key held from before does not count) or a byte from COM1,
// after what was waiting already.
void wait_for_key() {
  constexpr uint8_t kOutputFull = 0x01, kFromMouse = 0x20;
  // Bounded: where no controller answers, the status port reads FF.
  for (int i = 0; i < 64 && (x86::in8(0x64) & kOutputFull); ++i) x86::in8(0x60);
  for (int i = 0; i < 64 && pc::serial_read() >= 0; ++i) {
  }
  for (;;) {
    uint8_t status = x86::in8(0x64);
    if (status & kOutputFull) {
      uint8_t code = x86::in8(0x60);
      if (!(status & kFromMouse) && code < 0x80) return;
    }
    if (pc::serial_read() >= 0) return;
    asm volatile("pause");
  }
}

bool starts_with(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// Under a hypervisor that says so, QEMU's firmware configuration device
// answers "QEMU". Its ports are touched only then: on a real PC they may
// belong to something else.
bool qemu_fw_cfg() {
  uint32_t a, b, c, d;
  x86::cpuid(0, a, b, c, d);
  if (a < 1) return false;
  x86::cpuid(1, a, b, c, d);
  if (!(c & (1u << 31))) return false;
  x86::out16(0x510, 0x0000);
  char signature[4];
  for (char &ch : signature) ch = static_cast<char>(x86::in8(0x511));
  return memcmp(signature, "QEMU", 4) == 0;
}

}  // namespace

namespace pc {

void detect_machine(const MultibootInfo *info) {
  const char *loader = "";
  if (info && (info->flags & MULTIBOOT_INFO_LOADER_NAME) && info->boot_loader_name)
    loader = physical<const char>(info->boot_loader_name);
  qemu = starts_with(loader, "qemu") || qemu_fw_cfg();
  // GRUB 2 passes only the arguments; QEMU (and GRUB Legacy) put the
  // kernel's own path first.
  path_in_command_line = !starts_with(loader, "GRUB 2");
}

int command_line_init(const MultibootInfo *info, char **&argv) {
  command_line[0] = '\0';
  if (info && (info->flags & MULTIBOOT_INFO_CMDLINE) && info->cmdline) {
    const char *line = physical<const char>(info->cmdline);
    // A cut line could name another file: refused, never cut.
    if (strnlen(line, sizeof command_line) == sizeof command_line) return -1;
    strcpy(command_line, line);
  }
  // The boot option that allows test firmware; the program never sees it.
  bool rehearsal_run = x86::take_word(command_line, "cdrwflash.rehearsal") > 0;
  int argc = 0;
  if (!path_in_command_line) words[argc++] = own_name;
  argc += x86::split_command_line(command_line, words + argc, kMaxArgs - argc);
  if (argc == 0) words[argc++] = own_name;
  words[argc] = nullptr;
  argv = words;
  rehearsal::set_program(words[0], rehearsal_run);
  return argc;
}

void note_program_start() { at_start = machine_now(); }

void leave_as_found() {
  asm volatile("cli");
  setvect(0x76, at_start.vector_76);
  setvect(0x77, at_start.vector_77);
  x86::out8(0x21, at_start.master_mask);
  x86::out8(0xA1, at_start.slave_mask);
}

[[noreturn]] void finish(int status) {
  asm volatile("cli");
  screen_finish();
  if (qemu) {
    // As the simulated PC does at exit, on QEMU's debug console.
    common::tell_left_as_found(machine_now(), at_start, debugcon_line, nullptr);
    x86::out8(DEBUG_EXIT_PORT, static_cast<uint8_t>(status));
  }
  // A real PC (or QEMU without the exit device): the operator restarts it.
  dos_printf("\nThe program ended with status %d.\nPress a key to restart.\n", status);
  x86::screen_sync_cursor();
  screen_finish();
  wait_for_key();
  x86::restart();
}

}  // namespace pc

[[noreturn]] void dos_exit(int status) { pc::finish(status); }

// QEMU, as detect_machine saw it: its multiboot loader's name, or its
// configuration device.
bool rehearsal::running_on_emulator() { return qemu; }
