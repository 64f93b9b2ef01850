// DOS's file services through INT 21h: the platform's read-only files, the
// transcript's handle, and exit with a status. A critical error (a floppy
// pulled out) fails the call (INT 24h, vectors.cpp), so the caller's own
// message follows.
#include <stdint.h>

#include "platform/common/dos_call_masks.h"
#include "platform/dos.h"
#include "platform/msdos/msdos.h"
#include "platform/rehearsal/test_firmware.h"
#include "platform/x86/cpu.h"

namespace {

struct Ports {
  uint8_t in8(uint16_t port) const { return x86::in8(port); }
  void out8(uint16_t port, uint8_t value) const { x86::out8(port, value); }
};

}  // namespace

namespace msdos {

bool int21(Regs &r) {
  common::DosCallMasks<Ports> masks(Ports{}, masks_found());
  uint8_t failed;
  // AH=35h and others return in ES: it is put back.
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "popw %%es\n\t"
      "setc %4"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=qm"(failed)
      :
      : "cc", "memory", "esi", "edi");
  return !failed;
}

bool write_handle(int handle, const void *data, uint16_t count) {
  Regs r;
  r.ax = 0x4000;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = count;
  r.dx = near(data);
  return int21(r) && r.ax == count;
}

void commit_handle(int handle) {
  Regs r;
  r.ax = 0x6800;
  r.bx = static_cast<uint16_t>(handle);
  int21(r);
}

bool true_name(const char *path, char *out) {
  common::DosCallMasks<Ports> masks(Ports{}, masks_found());
  uint16_t ax = 0x6000;
  uint8_t failed;
  asm volatile(
      "int $0x21\n\t"
      "setc %1"
      : "+a"(ax), "=qm"(failed), "+S"(path), "+D"(out)
      :
      : "cc", "memory", "ebx", "ecx", "edx");
  return !failed;
}

bool handle_is_device(int handle) {
  Regs r;
  r.ax = 0x4400;
  r.bx = static_cast<uint16_t>(handle);
  return int21(r) && (r.dx & 0x80);
}

}  // namespace msdos

namespace {

// AX=4200h/4202h: the new position, or 0xFFFFFFFF when DOS refuses.
uint32_t seek(int handle, uint8_t whence, uint32_t offset) {
  msdos::Regs r;
  r.ax = static_cast<uint16_t>(0x4200 | whence);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = static_cast<uint16_t>(offset >> 16);
  r.dx = static_cast<uint16_t>(offset);
  if (!msdos::int21(r)) return 0xFFFFFFFF;
  return static_cast<uint32_t>(r.dx) << 16 | r.ax;
}

}  // namespace

int dos_open(const char *path, int *handle) {
  if (!path || !handle) return 0;
  msdos::Regs r;
  r.ax = 0x3D00;  // read only, compatibility sharing
  r.dx = msdos::near(path);
  if (!msdos::int21(r)) return 0;
  *handle = r.ax;
  if (!rehearsal::admit_file(path, *handle)) dos_exit(1);
  return 1;
}

int32_t dos_read(int handle, void *buffer, uint16_t count) {
  msdos::Regs r;
  r.ax = 0x3F00;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = count;
  r.dx = msdos::near(buffer);
  if (!msdos::int21(r)) return -1;
  return r.ax;
}

void dos_seek(int handle, uint32_t offset) { seek(handle, 0, offset); }

uint32_t dos_filelength(int handle) {
  uint32_t here = seek(handle, 1, 0);
  uint32_t end = seek(handle, 2, 0);
  if (here != 0xFFFFFFFF) seek(handle, 0, here);
  return end == 0xFFFFFFFF ? 0 : end;
}

void dos_close(int handle) {
  msdos::Regs r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(handle);
  msdos::int21(r);
}

[[noreturn]] void dos_exit(int status) {
  msdos::leave_as_found();
  msdos::screen_finish();
  msdos::transcript_close();
  msdos::Regs r;
  r.ax = static_cast<uint16_t>(0x4C00 | (status & 0xFF));
  msdos::int21(r);
  __builtin_unreachable();
}
