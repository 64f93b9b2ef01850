# The DOS program in the host build: CDRWFLSH.EXE built with the cross
# toolchain (a build of its own in dos/, the "dos" configuration), then the
# default image appended by the same embed step as cdrwflash's, into
# ${CMAKE_BINARY_DIR}/CDRWFLSH.EXE. A DOS build that fails (a segment grown
# past 64 KiB, say) fails the host build.
include(${CMAKE_SOURCE_DIR}/cmake/cross_program.cmake)

find_program(CDRW_DOS_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
find_program(CDRW_DOS_LLD NAMES ld.lld ld.lld-16 ld.lld-15 ld.lld-14)
find_program(CDRW_DOS_OBJCOPY NAMES llvm-objcopy llvm-objcopy-16 llvm-objcopy-15 llvm-objcopy-14)
set(CDRW_DOS_PROGRAM ${CMAKE_BINARY_DIR}/CDRWFLSH.EXE)
# The tests' build of the DOS layer alone (tests/dos/layer), from the same sub-build.
set(CDRW_DOS_LAYER_BUILD ${CMAKE_BINARY_DIR}/dos/CDRWTST.EXE)

if(CDRW_DOS_CLANGXX AND CDRW_DOS_LLD AND CDRW_DOS_OBJCOPY)
  cdrw_cross_program(cdrw_dos PLATFORM dos BUILD_TYPE MinSizeRel PROGRAM CDRWFLSH.EXE
                     OUT ${CDRW_DOS_PROGRAM} ALSO CDRWTST.EXE ON_FAILURE FATAL_ERROR)
  set(CDRW_HAVE_DOS_PROGRAM 1)
else()
  message(STATUS "DOS: clang++, ld.lld or llvm-objcopy not found, CDRWFLSH.EXE is not built")
  set(CDRW_HAVE_DOS_PROGRAM 0)
endif()
