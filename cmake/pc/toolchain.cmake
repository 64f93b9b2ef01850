# Cross build for the bare PC: freestanding 32-bit x86 (i686, x87 floats, no
# SSE), clang and ld.lld from Debian's packages, no C library.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i686)

find_program(CDRW_PC_CLANG NAMES clang clang-16 clang-15 clang-14 REQUIRED)
find_program(CDRW_PC_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14 REQUIRED)
find_program(CDRW_PC_LLD NAMES ld.lld ld.lld-16 ld.lld-15 ld.lld-14 REQUIRED)
set(CMAKE_C_COMPILER ${CDRW_PC_CLANG})
set(CMAKE_CXX_COMPILER ${CDRW_PC_CLANGXX})
set(CMAKE_C_COMPILER_TARGET i686-elf)
set(CMAKE_CXX_COMPILER_TARGET i686-elf)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(pc_flags "-march=i686 -mno-mmx -mno-sse -ffreestanding -nostdlibinc -fno-pic -fno-pie -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables -Wno-unused-command-line-argument")
set(CMAKE_C_FLAGS_INIT "${pc_flags}")
set(CMAKE_CXX_FLAGS_INIT "${pc_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -static -Wl,--build-id=none -Wl,-z,max-page-size=0x1000")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
