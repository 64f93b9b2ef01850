# The bare-PC kernel, a product of the host build: built here from the same
# sources with the cross toolchain (a build of its own in pc/), with the
# default image embedded, as build/cdrwflash.elf. Its QEMU tests and the boot
# image of `make dist` use it. Without clang and ld.lld it is not built and
# they are skipped; a kernel that fails to build fails them, not the host
# build.
include(ExternalProject)

find_program(CDRW_PC_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
find_program(CDRW_PC_LLD NAMES ld.lld ld.lld-16 ld.lld-15 ld.lld-14)
set(CDRW_PC_KERNEL ${CMAKE_BINARY_DIR}/cdrwflash.elf)
set(CDRW_PC_SELFTEST ${CMAKE_BINARY_DIR}/pc/pc_selftest.elf)

if(CDRW_PC_CLANGXX AND CDRW_PC_LLD)
  ExternalProject_Add(cdrw_pc
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/pc
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/pc/toolchain.cmake
      -DCDRW_PLATFORM=pc
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DCDRW_HOST_GENERATED=${CMAKE_BINARY_DIR}/generated
    BUILD_COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_BINARY_DIR}/pc -DOUT=${CDRW_PC_KERNEL}
                  -DTOOL=$<TARGET_FILE:cdrw-image> -DIMAGE=${CDRW_EXAMPLE_IMAGE}
                  -P ${CMAKE_CURRENT_LIST_DIR}/build_kernel.cmake
    INSTALL_COMMAND ""
    # The sub-build globs the sources itself and knows what is stale.
    BUILD_ALWAYS TRUE
    BUILD_BYPRODUCTS ${CDRW_PC_KERNEL} ${CDRW_PC_SELFTEST}
    DEPENDS cdrw_firmware_data cdrw-image)
else()
  message(STATUS "bare PC: clang++ or ld.lld not found, the kernel is not built and its tests are skipped")
endif()
