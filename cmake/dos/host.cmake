# The DOS program in the host build: CDRWFLSH.EXE built with the cross
# toolchain (a build of its own in dos/, the "dos" configuration), then the
# default image appended by the same embed step as cdrwflash's, into
# ${CMAKE_BINARY_DIR}/CDRWFLSH.EXE. A DOS build that fails (a segment grown
# past 64 KiB, say) fails the host build.
include(ExternalProject)

find_program(CDRW_DOS_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
find_program(CDRW_DOS_LLD NAMES ld.lld ld.lld-16 ld.lld-15 ld.lld-14)
find_program(CDRW_DOS_OBJCOPY NAMES llvm-objcopy llvm-objcopy-16 llvm-objcopy-15 llvm-objcopy-14)
set(CDRW_DOS_PROGRAM ${CMAKE_BINARY_DIR}/CDRWFLSH.EXE)
# The tests' build of the DOS layer alone (tests/dos/layer), from the same sub-build.
set(CDRW_DOS_LAYER_BUILD ${CMAKE_BINARY_DIR}/dos/CDRWTST.EXE)

if(CDRW_DOS_CLANGXX AND CDRW_DOS_LLD AND CDRW_DOS_OBJCOPY)
  set(dos_dir ${CMAKE_BINARY_DIR}/dos)
  ExternalProject_Add(cdrw_dos
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${dos_dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/dos/toolchain.cmake
      -DCDRW_PLATFORM=dos
      -DCMAKE_BUILD_TYPE=MinSizeRel
      -DCDRW_HOST_GENERATED=${CMAKE_BINARY_DIR}/generated
    BUILD_COMMAND ${CMAKE_COMMAND} -DDIR=${dos_dir} -DOUT=${CDRW_DOS_PROGRAM} -DTOOL=$<TARGET_FILE:cdrw-image>
                  -DIMAGE=${CDRW_EXAMPLE_IMAGE} -P ${CMAKE_SOURCE_DIR}/cmake/dos/build_exe.cmake
    INSTALL_COMMAND ""
    # The sub-build globs the sources itself and knows what is stale.
    BUILD_ALWAYS TRUE
    BUILD_BYPRODUCTS ${CDRW_DOS_PROGRAM} ${CDRW_DOS_LAYER_BUILD}
    DEPENDS cdrw_firmware_data cdrw-image)
  set(CDRW_HAVE_DOS_PROGRAM 1)
else()
  message(STATUS "DOS: clang++, ld.lld or llvm-objcopy not found, CDRWFLSH.EXE is not built")
  set(CDRW_HAVE_DOS_PROGRAM 0)
endif()
