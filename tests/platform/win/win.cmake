# The Windows program: its decisions on the host (test_platform_win), and its
# runs under Wine (test_platform_win_wine) with the simulated PC's drives
# behind the drive letters (fake/wine_drive.cpp, preloaded), compared with
# the simulated PC's runs of the same machine. The Wine runs need Debian's
# wine64 and the program; a prefix is made once per test run (the
# wine_prefix fixture) and each run gets one of its own beside it.
add_executable(test_platform_win ${CMAKE_CURRENT_LIST_DIR}/decisions_test.cpp
               ${CMAKE_SOURCE_DIR}/src/platform/win/decisions.cpp)
target_include_directories(test_platform_win PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(test_platform_win PRIVATE GTest::gtest GTest::gtest_main)
cdrw_warnings(test_platform_win)
gtest_discover_tests(test_platform_win DISCOVERY_TIMEOUT 60 PROPERTIES LABELS win)

# What the programs carry: the manifest, and for the 32-bit one XP's API only.
foreach(program "cdrw_win64|cdrwflash.exe|x86_64|0" "cdrw_win32|cdrwflash32.exe|i686|1")
  string(REPLACE "|" ";" program "${program}")
  list(GET program 0 target)
  list(GET program 1 file)
  list(GET program 2 arch)
  list(GET program 3 xp)
  find_program(CDRW_WIN_${arch}_OBJDUMP NAMES ${arch}-w64-mingw32-objdump)
  if(TARGET ${target} AND CDRW_WIN_${arch}_OBJDUMP)
    add_test(NAME WinPrograms.${file} COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CDRW_WIN_${arch}_OBJDUMP}
                                               -DPROGRAM=${CMAKE_BINARY_DIR}/${file} -DXP=${xp}
                                               -P ${CMAKE_CURRENT_LIST_DIR}/programs.cmake)
    set_tests_properties(WinPrograms.${file} PROPERTIES LABELS win)
  endif()
endforeach()

find_program(CDRW_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine)
find_program(CDRW_WINESERVER NAMES wineserver PATHS /usr/lib/wine /usr/lib64/wine)
find_program(CDRW_WIN_CC NAMES x86_64-w64-mingw32-gcc-win32 x86_64-w64-mingw32-gcc)
# A preloaded library cannot carry the sanitizers' runtimes.
if(NOT CDRW_WINE64 OR NOT CDRW_WINESERVER OR NOT CDRW_WIN_CC OR NOT TARGET cdrw_win64
   OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  message(STATUS "Wine tests: wine64, wineserver or cdrwflash.exe missing (or a sanitizer build): not run")
  return()
endif()
set(wine_dir ${CMAKE_BINARY_DIR}/wine)

# The drives: the simulated PC's machine and the kernel's host adapter, in a
# shared library of their own (the libraries are position-independent: the
# top level makes them so).
add_library(cdrw_wine_drive SHARED ${CMAKE_CURRENT_LIST_DIR}/fake/wine_drive.cpp
            ${CMAKE_SOURCE_DIR}/tests/platform/sg/fake/atapi_host_adapter.cpp)
target_include_directories(cdrw_wine_drive PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(cdrw_wine_drive PRIVATE cdrw_sim ${CMAKE_DL_LIBS})
set_target_properties(cdrw_wine_drive PROPERTIES OUTPUT_NAME cdrw-wine-drive LIBRARY_OUTPUT_DIRECTORY ${wine_dir})
cdrw_warnings(cdrw_wine_drive)

add_custom_command(OUTPUT ${wine_dir}/holder.exe
  COMMAND ${CDRW_WIN_CC} -O2 -Wall -o ${wine_dir}/holder.exe ${CMAKE_CURRENT_LIST_DIR}/holder/holder.c
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/holder/holder.c
  COMMENT "Building the Wine tests' holder.exe"
  VERBATIM)
add_custom_target(cdrw_wine_holder ALL DEPENDS ${wine_dir}/holder.exe)

set(CDRW_WINE_DRIVE ${wine_dir}/libcdrw-wine-drive.so)
set(CDRW_WIN64_PROGRAM ${CMAKE_BINARY_DIR}/cdrwflash.exe)
configure_file(${CMAKE_CURRENT_LIST_DIR}/cdrwflash-wine.in ${CMAKE_BINARY_DIR}/cdrwflash-wine
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
               @ONLY)

add_executable(test_platform_win_wine ${CMAKE_CURRENT_LIST_DIR}/wine/wine_test.cpp
               ${CMAKE_SOURCE_DIR}/tests/faults/fault_run.cpp ${CMAKE_SOURCE_DIR}/tests/platform/sg/sg_compare.cpp)
cdrw_link_system(test_platform_win_wine transport)
target_link_libraries(test_platform_win_wine PRIVATE cdrw_sim cdrw_test_support GTest::gtest GTest::gtest_main)
target_include_directories(test_platform_win_wine PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_platform_win_wine PRIVATE CDRW_BUILD_DIR="${CMAKE_BINARY_DIR}"
  CDRW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" CDRW_WINE_DIR="${wine_dir}" CDRW_WINE64="${CDRW_WINE64}")
add_dependencies(test_platform_win_wine cdrwflash cdrwflash-sg-fake cdrw_win64 cdrw_wine_drive
                 cdrw_wine_holder cdrw-image cdrw_firmware_data)
cdrw_warnings(test_platform_win_wine)

add_test(NAME wine_prefix COMMAND ${CMAKE_COMMAND} -DWINE64=${CDRW_WINE64} -DWINESERVER=${CDRW_WINESERVER}
                                  -DPREFIX=${wine_dir}/prefix -P ${CMAKE_CURRENT_LIST_DIR}/make_prefix.cmake)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix LABELS wine TIMEOUT 180)
# It is some hundred megabytes: gone once the runs are done.
add_test(NAME wine_prefix_removed COMMAND ${CMAKE_COMMAND} -E rm -rf ${wine_dir}/prefix)
set_tests_properties(wine_prefix_removed PROPERTIES FIXTURES_CLEANUP wine_prefix LABELS wine)
gtest_discover_tests(test_platform_win_wine DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS wine FIXTURES_REQUIRED wine_prefix TIMEOUT 240)
