# The bare-PC kernel, a product of the host build: built here from the same
# sources with the cross toolchain (a build of its own in pc/), with the
# default image embedded, as build/cdrwflash.elf. Its QEMU tests and the boot
# image of `make dist` use it. Without clang and ld.lld it is not built and
# they are skipped; a kernel that fails to build fails them, not the host
# build.
include(${CMAKE_SOURCE_DIR}/cmake/cross_program.cmake)

find_program(CDRW_PC_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
find_program(CDRW_PC_LLD NAMES ld.lld ld.lld-16 ld.lld-15 ld.lld-14)
set(CDRW_PC_KERNEL ${CMAKE_BINARY_DIR}/cdrwflash.elf)
set(CDRW_PC_SELFTEST ${CMAKE_BINARY_DIR}/pc/pc_selftest.elf)

if(CDRW_PC_CLANGXX AND CDRW_PC_LLD)
  cdrw_cross_program(cdrw_pc PLATFORM pc BUILD_TYPE RelWithDebInfo PROGRAM cdrwflash.elf
                     OUT ${CDRW_PC_KERNEL} ALSO pc_selftest.elf ON_FAILURE WARNING)
else()
  message(STATUS "bare PC: clang++ or ld.lld not found, the kernel is not built and its tests are skipped")
endif()
