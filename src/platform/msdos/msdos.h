// The DOS program's parts, as the platform functions and the start-up reach
// them: real-mode far memory, DOS and BIOS calls, the vectors, the screen
// and its transcript file. Freestanding, small model: near pointers are
// 16-bit offsets into the one data segment (DS = SS = ES).
#pragma once
#include <stdint.h>

#include "platform/common/dos_call_masks.h"
#include "platform/hw.h"

// Start-up keeps these: the PSP's segment, and the data segment (also in the
// code segment, dos_data_segment_cs, where the interrupt stubs find it).
extern "C" uint16_t dos_psp_segment;
extern "C" uint16_t dos_data_segment;

namespace msdos {

// Far memory, segment:offset.
inline uint8_t far_read8(uint16_t segment, uint16_t offset) {
  uint8_t v;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "rm"(segment), "r"(uint32_t{offset}));
  return v;
}
inline uint16_t far_read16(uint16_t segment, uint16_t offset) {
  uint16_t v;
  asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "rm"(segment), "r"(uint32_t{offset}));
  return v;
}
inline void far_write8(uint16_t segment, uint16_t offset, uint8_t v) {
  asm volatile("movw %0, %%fs\n\tmovb %1, %%fs:(%2)" : : "rm"(segment), "q"(v), "r"(uint32_t{offset}) : "memory");
}
inline void far_write16(uint16_t segment, uint16_t offset, uint16_t v) {
  asm volatile("movw %0, %%fs\n\tmovw %1, %%fs:(%2)" : : "rm"(segment), "r"(v), "r"(uint32_t{offset}) : "memory");
}
// The offset of a near pointer in the data segment.
inline uint16_t near(const void *p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// INT 21h with AX, BX, CX, DX (DS = ES = the data segment); true when DOS
// reports success (carry clear). The IDE channels' interrupt lines are as
// found at start for the call's length (platform/common/dos_call_masks.h).
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};
bool int21(Regs &r);

// Handles and the transcript file.
bool write_handle(int handle, const void *data, uint16_t count);
void commit_handle(int handle);
bool handle_is_device(int handle);

// The screen: B800:0000 (B000 on a monochrome adapter) and the BIOS cursor.
void screen_init();
void screen_finish();
// Takes the screen and the cursor as they are now (after DOS wrote to it).
void screen_reload();
// CDRWFLASH_TRANSCRIPT: rows written out go to this file too; false when
// DOS cannot create it.
bool transcript_open(const char *path);
void transcript_close();
// Drops the transcript without a DOS call (DOS is busy): DOS closes it at exit.
void transcript_abandon();

// Both 8259 masks as the program found them: taken first thing at start,
// before any DOS call.
void masks_init();
common::Masks masks_found();

// Vectors: the DOS handlers (INT 23h, INT 24h) in, and on every way out
// what the run changed given back (IDE vectors hooked, 8259 masks); from
// then on a break is ignored.
void vectors_init();
void leave_as_found();
// Set once the first firmware bank is on its way: a break is ignored from
// then on.
void note_firmware_bank();

// Ticks since start, never falling across midnight.
void clock_init();

// What else is resident (resident.cpp). First thing at start, before any
// port is touched: a DOS before 3.30 or Windows (a DOS box, NT's DOS
// subsystem) is refused in one line on standard output, errorlevel 1.
void refuse_where_not_plain_dos();
// A disk cache with delayed writes (SMARTDRV's interface): what it holds
// back written out and its write-behind turned off for the run, drive by
// drive; given back on every way out that may still call DOS.
void cache_hold();
void cache_give_back();
// Leaves the cache as the run set it (nothing given back: DOS is busy).
void cache_forget();
// Whether a drive's write-behind stayed on (a cache that does not take the
// setting): a transcript is then refused.
bool cache_writes_behind();
// Before the console is set up: a line on standard output, and the end with
// errorlevel 1 (nothing left to give back but what leave_as_found does).
void write_raw(const char *text);
[[noreturn]] void stop_raw();

// DOS's canonical form of a path (INT 21h AH=60h) into `out` (128 bytes).
bool true_name(const char *path, char *out);

}  // namespace msdos
