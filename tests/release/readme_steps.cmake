# The steps for release media (the section "Making release media" of
# docs/building.md, which the README links), run as they stand in its first
# sh block, with the tests' vendor files in place of SERVICE-FILE and
# IMAGE-FILE, and the release build folder in place of build/ (make's
# BUILD_DIR, its cd):
#   cmake -DSOURCE=<checkout> -DBUILD=<folder> -DSERVICE=<file> -DNEW=<file> -P readme_steps.cmake
file(READ ${SOURCE}/docs/building.md doc)
string(FIND "${doc}" "\n## Making release media\n" at)
if(at LESS 0)
  message(FATAL_ERROR "docs/building.md has no section \"Making release media\"")
endif()
string(SUBSTRING "${doc}" ${at} -1 section)
string(FIND "${section}" "\n```sh\n" begin)
math(EXPR begin "${begin} + 7")
string(SUBSTRING "${section}" ${begin} -1 section)
string(FIND "${section}" "\n```" end)
string(SUBSTRING "${section}" 0 ${end} steps)
foreach(pair "SERVICE-FILE|${SERVICE}" "IMAGE-FILE|${NEW}" "cd build/|cd ${BUILD}/")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 word)
  list(GET pair 1 value)
  string(REPLACE "${word}" "${value}" steps "${steps}")
endforeach()
message(STATUS "Running:\n${steps}")
# Not in ctest's job server: four jobs of its own.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
                        CMAKE_BUILD_PARALLEL_LEVEL=4 JOBS=4 BUILD_DIR=${BUILD} bash -euc "${steps}"
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the documented steps failed:\n${out}")
endif()
if(NOT out MATCHES "\nSHA256SUMS: OK\n|: OK\n" OR NOT out MATCHES "release media: the drive vendor's firmware files")
  message(FATAL_ERROR "the documented steps did not check the checksums or show the manifest:\n${out}")
endif()
message(STATUS "${out}")
