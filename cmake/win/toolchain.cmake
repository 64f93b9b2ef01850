# Cross build for Windows with Debian's mingw-w64: CDRW_WIN_ARCH x86_64
# (cdrwflash.exe, Windows 7 and later) or i686 (cdrwflash32.exe, Windows XP
# SP3 and later). The win32 thread model: the program starts no thread of its
# own, and winpthreads would bring calls that XP lacks (GetTickCount64).
set(CMAKE_SYSTEM_NAME Windows)
set(CDRW_WIN_ARCH x86_64 CACHE STRING "x86_64 or i686")
set(CMAKE_SYSTEM_PROCESSOR ${CDRW_WIN_ARCH})
set(triple ${CDRW_WIN_ARCH}-w64-mingw32)
find_program(CDRW_WIN_CC NAMES ${triple}-gcc-win32 REQUIRED)
find_program(CDRW_WIN_CXX NAMES ${triple}-g++-win32 REQUIRED)
find_program(CDRW_WIN_RC NAMES ${triple}-windres REQUIRED)
set(CMAKE_C_COMPILER ${CDRW_WIN_CC})
set(CMAKE_CXX_COMPILER ${CDRW_WIN_CXX})
set(CMAKE_RC_COMPILER ${CDRW_WIN_RC})
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
