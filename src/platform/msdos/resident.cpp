// What may already be resident when the program starts, and what it does
// about each: a DOS older than 3.30 (refused: the transcript's commit, AH=68h,
// needs 3.30), Windows (refused: in a DOS box, or NT's DOS subsystem, its own
// disk and CD drivers own IRQ 14 and 15 and poll the drives while the program
// writes their registers), and a disk cache with delayed writes (SMARTDRV
// and the caches that answer as it does: flushed, its write-behind off for
// the run and given back at the end, so that no write it held back reaches a
// disk while the program holds the IDE channel).
//
// The refusals come before any port is touched and before anything is
// taken over: raw INT calls, one line on standard output, errorlevel 1.
#include <stdint.h>

#include "platform/msdos/msdos.h"

namespace {

// INT 21h and INT 2Fh with AX, BX, CX, DX and BP (SMARTDRV takes a drive
// in BP); no DOS call masks (nothing is set up yet, or it is DOS's own
// business). Handlers of INT 2Fh may change ES, BP, SI and DI.
void int21_raw(msdos::Regs &r) {
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "popw %%es"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
      :
      : "cc", "memory", "esi", "edi");
}

void int2f(msdos::Regs &r, uint16_t bp = 0) {
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%es\n\t"
      "movw %%si, %%bp\n\t"
      "int $0x2f\n\t"
      "popw %%es\n\t"
      "popl %%ebp"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(bp)
      :
      : "cc", "memory", "edi");
}

// Windows 3.x and 9x in enhanced mode answer AX=1600h with their version
// in AL (01h or FFh for Windows/386 2.x); 0 and 80h mean none.
bool windows_enhanced() {
  msdos::Regs r;
  r.ax = 0x1600;
  int2f(r);
  uint8_t al = static_cast<uint8_t>(r.ax);
  return al != 0x00 && al != 0x80;
}

// Windows 3.0 in real or standard mode (and DOS 5's task switcher) answer
// AX=4680h with AX=0.
bool windows_standard() {
  msdos::Regs r;
  r.ax = 0x4680;
  int2f(r);
  return r.ax == 0;
}

// NT's DOS subsystem reports DOS 5.50 as the true version (AX=3306h).
bool windows_nt() {
  msdos::Regs r;
  r.ax = 0x3306;
  int21_raw(r);
  return r.bx == 0x3205;
}

// SMARTDRV's interface (INT 2Fh AX=4A10h): BX=0 asks whether it is there
// (AX=BABEh back), BX=1 writes out what it holds back, BX=3 gets (DL=0) or
// sets a drive's caching (DL=3 write caching on, DL=4 off); the status in
// DL has bit 7 set for a drive it does not cache, bit 6 for one whose
// writes go straight through.
constexpr uint16_t kCache = 0x4A10;
constexpr uint16_t kCacheHere = 0xBABE;
constexpr uint8_t kNotCached = 0x80;
constexpr uint8_t kWriteThrough = 0x40;
constexpr int kDrives = 26;

uint32_t write_behind_off;  // drives (bit 0 A:) whose write-behind the run turned off
bool cache_kept_writing;    // a drive's write-behind would not turn off

bool cache_call(uint16_t bx, uint8_t dl, uint16_t drive, uint8_t *status = nullptr) {
  msdos::Regs r;
  r.ax = kCache;
  r.bx = bx;
  r.dx = dl;
  int2f(r, drive);
  if (status) *status = static_cast<uint8_t>(r.dx);
  return r.ax == kCacheHere;
}

bool writes_behind(uint16_t drive) {
  uint8_t status = 0;
  return cache_call(3, 0, drive, &status) && !(status & (kNotCached | kWriteThrough));
}

}  // namespace

namespace msdos {

void write_raw(const char *text) {
  uint16_t n = 0;
  while (text[n]) ++n;
  Regs r;
  r.ax = 0x4000;
  r.bx = 1;  // standard output
  r.cx = n;
  r.dx = near(text);
  int21_raw(r);
}

void stop_raw() {
  Regs r;
  r.ax = 0x4C01;
  int21_raw(r);
  __builtin_unreachable();
}

void refuse_where_not_plain_dos() {
  Regs r;
  r.ax = 0x3000;
  int21_raw(r);
  uint8_t major = static_cast<uint8_t>(r.ax), minor = static_cast<uint8_t>(r.ax >> 8);
  if (major < 3 || (major == 3 && minor < 30)) {
    write_raw("CDRWFLSH needs DOS 3.30 or later.\r\n");
    stop_raw();
  }
  if (windows_enhanced() || windows_standard() || windows_nt()) {
    write_raw("CDRWFLSH cannot run under Windows: restart the PC in plain DOS, then run it.\r\n");
    stop_raw();
  }
}

void cache_hold() {
  if (!cache_call(0, 0, 0)) return;
  cache_call(1, 0, 0);
  for (uint16_t drive = 0; drive < kDrives; ++drive) {
    if (!writes_behind(drive)) continue;
    cache_call(3, 4, drive);
    if (writes_behind(drive))
      cache_kept_writing = true;
    else
      write_behind_off |= uint32_t{1} << drive;
  }
}

bool cache_writes_behind() { return cache_kept_writing; }

void cache_forget() { write_behind_off = 0; }

void cache_give_back() {
  for (uint16_t drive = 0; drive < kDrives; ++drive) {
    if (!(write_behind_off & uint32_t{1} << drive)) continue;
    write_behind_off &= ~(uint32_t{1} << drive);
    cache_call(3, 3, drive);
  }
}

}  // namespace msdos
