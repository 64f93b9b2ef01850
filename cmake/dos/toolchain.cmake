# Cross build for DOS: 16-bit real-mode code (clang -m16, which still uses
# 32-bit registers, so a 386 or later) for the small model, linked by
# ld.lld into an MZ executable (dos.ld). -march=i386: only what a 386 has
# (clang's default i686 emits CMOV, on which DOSBox hangs). x87 floats: the
# program needs a math coprocessor, which start-up checks.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

find_program(CDRW_DOS_CLANG NAMES clang clang-16 clang-15 clang-14 REQUIRED)
find_program(CDRW_DOS_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14 REQUIRED)
find_program(CDRW_DOS_LLD NAMES ld.lld ld.lld-16 ld.lld-15 ld.lld-14 REQUIRED)
# The linked ELF file becomes the MZ file by its load addresses (lld's own
# binary output lays sections out by their run-time offsets, which overlap).
find_program(CDRW_DOS_OBJCOPY NAMES llvm-objcopy llvm-objcopy-16 llvm-objcopy-15 llvm-objcopy-14 REQUIRED)
set(CMAKE_C_COMPILER ${CDRW_DOS_CLANG})
set(CMAKE_CXX_COMPILER ${CDRW_DOS_CLANGXX})
set(CMAKE_C_COMPILER_TARGET i386-elf)
set(CMAKE_CXX_COMPILER_TARGET i386-elf)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(dos_flags "-m16 -march=i386 -mno-mmx -mno-sse -ffreestanding -nostdlibinc -fno-pic -fno-pie -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables -Wno-unused-command-line-argument")
set(CMAKE_C_FLAGS_INIT "${dos_flags}")
set(CMAKE_CXX_FLAGS_INIT "${dos_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
# Code and data both start at offset 0 of their segments: lld must not
# refuse the overlap (dos.ld checks the sizes instead).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -static -Wl,--build-id=none -Wl,--no-check-sections")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
