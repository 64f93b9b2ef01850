# The Windows programs in the host build: cdrwflash.exe (x86-64) and
# cdrwflash32.exe (i686), each a build of its own (win64/, win32/: the "win"
# configuration), then the default image appended by the same embed step as
# cdrwflash's, into ${CMAKE_BINARY_DIR}. Built when Debian's mingw-w64 cross
# compilers are there (scripts/deps.sh installs them); a build that fails
# fails the host build.
include(${CMAKE_SOURCE_DIR}/cmake/cross_program.cmake)

set(CDRW_WIN_PROGRAMS "")
foreach(arch x86_64 i686)
  find_program(CDRW_WIN_${arch}_CXX NAMES ${arch}-w64-mingw32-g++-win32)
  find_program(CDRW_WIN_${arch}_RC NAMES ${arch}-w64-mingw32-windres)
  if(arch STREQUAL "x86_64")
    set(name cdrwflash.exe)
    set(dir win64)
  else()
    set(name cdrwflash32.exe)
    set(dir win32)
  endif()
  if(CDRW_WIN_${arch}_CXX AND CDRW_WIN_${arch}_RC)
    cdrw_cross_program(cdrw_${dir} PLATFORM win DIR ${dir} BUILD_TYPE MinSizeRel PROGRAM ${name}
                       OUT ${CMAKE_BINARY_DIR}/${name} ON_FAILURE FATAL_ERROR ARGS -DCDRW_WIN_ARCH=${arch})
    list(APPEND CDRW_WIN_PROGRAMS ${CMAKE_BINARY_DIR}/${name})
  else()
    message(STATUS "Windows: ${arch}-w64-mingw32-g++-win32 or its windres not found, ${name} is not built")
  endif()
endforeach()
