# A release build from a vendor's files, for the release tests:
#   cmake -DSOURCE=<checkout> -DBUILD=<folder> -DSERVICE=<file> -DNEW=<file>
#         [-DTARGETS="a;b"] [-DEXTRA="-DX=Y;..."] [-DEXPECT=<message>] -P release_build.cmake
# Configures BUILD (tests and benchmarks off) and builds TARGETS. With EXPECT
# the configure or the build must fail, its output holding EXPECT.
set(configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCDRW_BUILD_TESTS=OFF -DCDRW_BUILD_BENCH=OFF -DCDRW_SERVICE_FIRMWARE=${SERVICE} -DCDRW_NEW_FIRMWARE=${NEW}
    ${EXTRA})
execute_process(COMMAND ${configure} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0 AND TARGETS)
  # Not in ctest's job server: four jobs of its own.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
                          ${CMAKE_COMMAND} --build ${BUILD} --parallel 4 --target ${TARGETS}
                  RESULT_VARIABLE result OUTPUT_VARIABLE build_out ERROR_VARIABLE build_out)
  string(APPEND out "${build_out}")
endif()
if(EXPECT)
  if(result EQUAL 0)
    message(FATAL_ERROR "the release build did not fail:\n${out}")
  endif()
  # CMake wraps its messages: compared with the line ends taken out.
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")
  string(REGEX REPLACE "[ \n]+" " " expect "${EXPECT}")
  string(FIND "${flat}" "${expect}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the release build failed without saying \"${EXPECT}\":\n${out}")
  endif()
  message(STATUS "refused as it should be: ${EXPECT}")
elseif(NOT result EQUAL 0)
  message(FATAL_ERROR "the release build failed:\n${out}")
endif()
