/* CDRWFLSH.EXE, small model: one code segment (CS) and one data segment
   (DS = SS = ES: read-only data, data, bss and the stacks), each starting at
   offset 0 and at most 64 KiB. Nothing else checks 16-bit offsets (clang
   cuts constant addresses, lld takes R_386_32 past 0xFFFF, DOS emulators do
   no limit checks), so a build that outgrows a segment fails here.

   The file: a 32-byte MZ header without relocations (start-up takes DS from
   SS, which DOS sets from the header), the code, then the data. The sizes in
   the header cover this load module only; the default image appended later
   is not loaded. */
ENTRY(_start)

DOS_STACK = 6144;            /* the program's stack: its deepest call (cprintf of a float) takes under 3 KiB */
DOS_INTERRUPT_STACK = 1536;  /* three 512-byte frames (vectors.cpp) for interrupts and DOS handlers that arrive on a foreign stack */

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(dos_file_bytes % 512)                     /* bytes in the last page */
    SHORT((dos_file_bytes + 511) / 512)             /* 512-byte pages */
    SHORT(0)                                        /* relocations */
    SHORT(2)                                        /* header paragraphs */
    SHORT(dos_extra_paragraphs)                     /* minimum allocation */
    SHORT(dos_extra_paragraphs)                     /* maximum: no more */
    SHORT(dos_code_paragraphs)                      /* SS, from the module's start */
    SHORT(__stack_top)                              /* SP */
    SHORT(0)                                        /* checksum */
    SHORT(_start)                                   /* IP */
    SHORT(0)                                        /* CS */
    SHORT(0x1C)                                     /* relocation table offset */
    SHORT(0)                                        /* overlay number */
    LONG(0)
  }

  .text 0 : AT(32)
  {
    *(.text.dos_start)
    *(.text .text.*)
  }
  dos_code_bytes = ALIGN(SIZEOF(.text), 16);
  dos_code_paragraphs = dos_code_bytes / 16;

  .data 0 : AT(32 + dos_code_bytes)
  {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(.init_array .init_array.*))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  dos_data_file_bytes = SIZEOF(.data);

  .bss (NOLOAD) : ALIGN(16)
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
    . += DOS_INTERRUPT_STACK;
    __interrupt_stack_top = .;
    . += DOS_STACK;
    __stack_top = .;
  }
  dos_data_bytes = __stack_top;

  dos_file_bytes = 32 + dos_code_bytes + dos_data_file_bytes;
  dos_extra_paragraphs = (dos_data_bytes - dos_data_file_bytes + 15) / 16;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}

ASSERT(SIZEOF(.text) <= 0x10000, "CDRWFLSH.EXE: the code segment is larger than 64 KiB")
ASSERT(__stack_top <= 0x10000, "CDRWFLSH.EXE: the data segment (data, bss and stacks) is larger than 64 KiB")
