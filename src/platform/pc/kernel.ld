/* The bare-PC kernel: loaded at 1 MiB by a multiboot loader, the multiboot
   header first so that it lies in the file's first 8 KiB. */
ENTRY(_start)

SECTIONS
{
  . = 1M;
  .text : ALIGN(4K) {
    KEEP(*(.multiboot))
    *(.text._start)
    *(.text .text.*)
  }
  .rodata : ALIGN(4K) {
    *(.rodata .rodata.*)
  }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : ALIGN(4K) {
    *(.data .data.*)
  }
  .bss : ALIGN(4K) {
    __bss_start = .;
    *(COMMON)
    *(.bss .bss.*)
    __bss_end = .;
  }
  /DISCARD/ : {
    *(.comment)
    *(.note .note.*)
    *(.eh_frame .eh_frame_hdr)
  }
}
