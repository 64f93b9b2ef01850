// Entry from a multiboot loader (GRUB, or QEMU's -kernel): our own stack and
// GDT, the x87, then the machine set up as a DOS-era BIOS leaves it, and the
// program run.
#include <stdint.h>

#include "platform/dos.h"
#include "platform/entry.h"
#include "platform/pc/multiboot.h"
#include "platform/pc/pc.h"
#include "platform/x86/cpu.h"

// The multiboot header (page-aligned modules, memory information) must lie
// in the first 8 KiB of the file: the linker script puts it first.
asm(R"(
  .section .multiboot, "a"
  .p2align 2
  .long 0x1BADB002
  .long 0x00000003
  .long -(0x1BADB002 + 0x00000003)

  .section .bss.stack, "aw", @nobits
  .p2align 4
boot_stack_bottom:
  .skip 65536
boot_stack_top:

  .section .text._start, "ax"
  .globl _start
_start:
  cli
  cld
  # The loader zeroes the BSS as a rule; this does not rely on it.
  movl %eax, %esi
  movl $__bss_start, %edi
  movl $__bss_end, %ecx
  subl %edi, %ecx
  xorl %eax, %eax
  rep stosb
  movl $boot_stack_top, %esp
  pushl %ebx
  pushl %esi
  call pc_boot
1:
  cli
  hlt
  jmp 1b
)");

namespace {

struct [[gnu::packed]] DescriptorPointer {
  uint16_t limit;
  uint32_t base;
};

// Null, flat code (0x08), flat data (0x10): the loader's GDT is not ours to keep.
alignas(8) constexpr uint64_t gdt[3] = {
    0,
    0x00CF9A000000FFFFull,
    0x00CF92000000FFFFull,
};

void load_gdt() {
  DescriptorPointer gdtr{sizeof gdt - 1, reinterpret_cast<uint32_t>(&gdt)};
  asm volatile(
      "lgdt %0\n"
      "ljmp $0x08, $1f\n"
      "1:\n"
      "movw $0x10, %%ax\n"
      "movw %%ax, %%ds\n"
      "movw %%ax, %%es\n"
      "movw %%ax, %%fs\n"
      "movw %%ax, %%gs\n"
      "movw %%ax, %%ss\n"
      :
      : "m"(gdtr)
      : "eax", "memory");
}

// x87 on, native error reporting, all exceptions masked (fninit's control word).
void init_fpu() {
  uint32_t cr0;
  asm volatile("movl %%cr0, %0" : "=r"(cr0));
  cr0 &= ~(1u << 2);             // EM: no emulation
  cr0 |= (1u << 1) | (1u << 5);  // MP, NE
  cr0 &= ~(1u << 3);             // TS
  asm volatile("movl %0, %%cr0; fninit" : : "r"(cr0));
}

// Static constructors, should any part have one.
extern "C" void (*__init_array_start[])(void);
extern "C" void (*__init_array_end[])(void);

void run_constructors() {
  for (auto *f = __init_array_start; f != __init_array_end; ++f) (*f)();
}

}  // namespace

extern "C" [[noreturn]] void pc_boot(uint32_t magic, const pc::MultibootInfo *info) {
  load_gdt();
  init_fpu();
  if (magic != pc::MULTIBOOT_LOADER_MAGIC) info = nullptr;

  // The masks the BIOS left, before the controllers are set up anew.
  pc::PicMasks bios{x86::in8(0x21), x86::in8(0xA1)};
  pc::interrupts_init();
  pc::pic_init(bios);
  pc::timer_init();
  pc::serial_init();
  pc::screen_init();
  pc::detect_machine(info);
  pc::files_init(info);
  char **argv = nullptr;
  int argc = pc::command_line_init(info, argv);
  if (argc < 0) {
    dos_printf("The command line is longer than 1023 characters.\n");
    pc::finish(1);
  }
  run_constructors();

  // As a DOS-era BIOS leaves the IDE channels: interrupts from the drives
  // enabled (nIEN clear) on both.
  x86::out8(0x3F6, 0x08);
  x86::out8(0x376, 0x08);

  pc::note_program_start();
  x86::enable_interrupts();
  pc::timer_start_program();
  int status = cdrwflash_main(argc, argv);
  dos_exit(status);
}
