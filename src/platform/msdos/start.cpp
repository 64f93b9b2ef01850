// Entry from DOS: the data segment, the BSS, the processor and math
// coprocessor checks (in 8086 code, so that even a machine too old for the
// rest hears why), then the command line and environment from the PSP, and
// the program run.
#include <stdint.h>
#include <string.h>

#include "platform/dos.h"
#include "platform/entry.h"
#include "platform/msdos/emulator.h"
#include "platform/msdos/msdos.h"
#include "platform/msdos/psp.h"
#include "platform/rehearsal/test_firmware.h"
#include "platform/x86/cmdline.h"

// DOS enters with CS:IP and SS:SP from the MZ header (SS is the data
// segment, dos.ld) and DS = ES = the PSP.
asm(R"(
  .section .text.dos_start, "ax"
  .code16
  .globl _start
_start:
  movw %ss, %ax
  movw %ax, %ds
  movw %es, %bx
  movw %ax, %es
  movw %ax, %cs:dos_data_segment_cs
  cld
  movw $__bss_start, %di
  movw $__bss_end, %cx
  subw %di, %cx
  xorb %al, %al
  rep stosb
  movw %bx, dos_psp_segment
  movw %ss, dos_data_segment
  # A 386 or later: FLAGS bits 12-15 are always set on an 8086 or 80186,
  # and always clear in a 286's real mode. The flags go back as found.
  movw $dos_no_386_message, %dx
  pushfw
  popw %bx
  movw %bx, %ax
  andw $0x0FFF, %ax
  pushw %ax
  popfw
  pushfw
  popw %cx
  movw %bx, %ax
  orw $0xF000, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  pushw %bx
  popfw
  andw $0xF000, %cx
  cmpw $0xF000, %cx
  je 1f
  testw $0xF000, %ax
  jz 1f
  # A coprocessor that the system lets us use: with CR0.EM set every x87
  # instruction would trap.
  movw $dos_no_fpu_message, %dx
  smsww %ax
  testb $0x04, %al
  jnz 1f
  # No coprocessor: fnstsw and fnstcw store nothing.
  fninit
  movw $0x5A5A, dos_fpu_probe
  fnstsw dos_fpu_probe
  cmpb $0, dos_fpu_probe
  jne 1f
  fnstcw dos_fpu_probe
  movw dos_fpu_probe, %ax
  andw $0x103F, %ax
  cmpw $0x003F, %ax
  jne 1f
  # A 287 beside a 386 passes those checks, but the compiled code uses
  # FUCOMPP and other 387 instructions. A 287 takes +inf and -inf as equal
  # (projective infinity after FNINIT); a 387 never does.
  movw $dos_287_message, %dx
  fldz
  fld1
  fdiv %st(1), %st
  fld %st
  fchs
  fcompp
  fnstsw %ax
  fninit
  sahf
  je 1f
  # Locals are addressed through ESP: its high half must be 0.
  movzwl %sp, %esp
  calll dos_start
1:
  movb $0x09, %ah
  int $0x21
  movw $0x4C01, %ax
  int $0x21

  .globl dos_data_segment_cs
dos_data_segment_cs:
  .word 0

  .section .rodata.dos_start, "a"
dos_no_386_message:
  .ascii "CDRWFLSH needs a 386 or later processor with a math coprocessor.\r\n$"
dos_no_fpu_message:
  .ascii "CDRWFLSH needs a math coprocessor (a 387, or a 486DX or later).\r\n$"
dos_287_message:
  .ascii "CDRWFLSH needs a 387 math coprocessor (or a 486DX or later), not a 287.\r\n$"
  .text
)");

extern "C" {
uint16_t dos_psp_segment;
uint16_t dos_data_segment;
uint16_t dos_fpu_probe;
}

namespace {

constexpr int kMaxArgs = 32;
char tail[128];
char program_path[DOS_PATH_MAX];
char transcript_path[DOS_PATH_MAX];
char *words[kMaxArgs + 1];
// The program's name when DOS does not say it (before DOS 3).
char own_name[] = "CDRWFLSH.EXE";

uint8_t read_far(const void *segment, uint16_t offset) {
  return msdos::far_read8(*static_cast<const uint16_t *>(segment), offset);
}

constexpr uint16_t kBiosSegment = 0xF000;

// Static constructors, should any part have one.
extern "C" void (*__init_array_start[])(void);
extern "C" void (*__init_array_end[])(void);

// A transcript must not truncate a file the run reads: the program's own
// file, SERVICE.BIN, or a file named on the command line (the image).
bool transcript_names_an_input(const char *path, int argc, char **argv) {
  char name[128], other[128];  // on the stack: it is shallow here
  if (!msdos::true_name(path, name)) return false;
  for (int i = 0; i <= argc; ++i) {
    const char *input = i < argc ? argv[i] : "SERVICE.BIN";
    if (msdos::true_name(input, other) && strcmp(name, other) == 0) return true;
  }
  return false;
}

[[noreturn]] void refuse_transcript(const char *path, const char *why) {
  msdos::write_raw("Transcript ");
  msdos::write_raw(path);
  msdos::write_raw(why);
  msdos::leave_as_found();
  msdos::stop_raw();
}

}  // namespace

// DOSBox and DOSBox-X, by their BIOS's copyright line.
bool rehearsal::running_on_emulator() { return msdos::bios_names_an_emulator(read_far, &kBiosSegment) == 1; }

extern "C" [[noreturn]] void dos_start() {
  msdos::refuse_where_not_plain_dos();
  msdos::masks_init();
  for (auto *f = __init_array_start; f != __init_array_end; ++f) (*f)();
  uint16_t psp = dos_psp_segment;
  msdos::command_tail(read_far, &psp, tail);
  uint16_t env = msdos::far_read16(psp, 0x2C);
  // The environment's size from its memory block's header.
  uint16_t limit = 0;
  if (env) {
    uint32_t paragraphs = msdos::far_read16(static_cast<uint16_t>(env - 1), 3);
    limit = paragraphs >= 0x1000 ? 0xFFFF : static_cast<uint16_t>(paragraphs * 16);
  }
  int argc = 0;
  words[argc++] = env && msdos::env_program_path(read_far, &env, limit, program_path, sizeof program_path)
                      ? program_path
                      : own_name;
  argc += x86::split_command_line(tail, words + argc, kMaxArgs - argc);
  words[argc] = nullptr;

  msdos::clock_init();
  // DOS's break and critical-error handlers before the first file call: a
  // floppy that is not ready fails the call instead of asking Abort, Retry,
  // Fail?. Then a disk cache's delayed writes out of the way.
  msdos::vectors_init();
  msdos::cache_hold();
  if (env && msdos::env_value(read_far, &env, limit, "CDRWFLASH_TRANSCRIPT", transcript_path, sizeof transcript_path)) {
    if (msdos::cache_writes_behind())
      refuse_transcript(transcript_path, ": a disk cache here keeps writing behind; run without it.\r\n");
    if (transcript_names_an_input(transcript_path, argc, words))
      refuse_transcript(transcript_path, ": the run reads that file; name another.\r\n");
    if (!msdos::transcript_open(transcript_path)) refuse_transcript(transcript_path, " cannot be created.\r\n");
  }
  msdos::screen_init();
  // Test firmware only with CDRWFLASH_REHEARSAL=1 under DOSBox or DOSBox-X
  // (the emulator tests set it).
  char rehearsal_switch[2];
  rehearsal::set_program(words[0], env &&
                                       msdos::env_value(read_far, &env, limit, "CDRWFLASH_REHEARSAL", rehearsal_switch,
                                                        sizeof rehearsal_switch) &&
                                       rehearsal_switch[0] == '1');
  dos_exit(cdrwflash_main(argc, words));
}
