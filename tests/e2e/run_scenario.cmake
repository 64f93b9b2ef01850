# Runs one end-to-end scenario: the built program on the simulated PC, with
# the scenario's machine file, command line and typed answers, in a working
# folder of its own; compares the transcript, the exit status and standard
# error with what the scenario expects.
#
#   cmake -DPROGRAM=... -DSCENARIO=<folder> -DIMAGES=<folder> -DSERVICE=<file>
#         -DWORK=<folder> [-DMACHINE=<file>] [-DUPDATE=1] -P run_scenario.cmake
#
# MACHINE names a machine file kept elsewhere (an example); it is copied into
# the working folder first, so a state file it names is written there.
#
# A scenario folder holds:
#   args          the command line after the program name, one argument a line
#   expected      the transcript, byte for byte (the program's own path shows
#                 as @PROGRAM@)
#   status        the exit status
#   machine.toml  optional: the simulated PC (default: the built-in one)
#   answers       optional: standard input
#   files         optional: images (made by the fixture) to copy into the
#                 working folder, one name a line
#   service       optional: the image to use as service.bin, or "none" for
#                 no service.bin at all (default: the build's service.bin)
#   env           optional: more settings, NAME=VALUE a line
#   stderr        optional: what standard error shows (default: nothing,
#                 so the simulated PC was left as found)
#   packets       optional: the command packets the drives receive, as the
#                 bus trace shows them (time stamps left out), one a line
# With UPDATE=1 the outputs are written into the scenario instead of compared.
cmake_policy(VERSION 3.25)

foreach(var PROGRAM SCENARIO IMAGES SERVICE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_scenario.cmake: ${var} not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(service_source "${SERVICE}")
if(EXISTS "${SCENARIO}/service")
  file(STRINGS "${SCENARIO}/service" service_name LIMIT_COUNT 1)
  if(service_name STREQUAL "none")
    set(service_source "")
  else()
    set(service_source "${IMAGES}/${service_name}")
  endif()
endif()
if(service_source)
  file(COPY_FILE "${service_source}" "${WORK}/service.bin")
endif()

if(EXISTS "${SCENARIO}/files")
  file(STRINGS "${SCENARIO}/files" names)
  foreach(name IN LISTS names)
    file(COPY_FILE "${IMAGES}/${name}" "${WORK}/${name}")
  endforeach()
endif()

set(args "")
if(EXISTS "${SCENARIO}/args")
  file(STRINGS "${SCENARIO}/args" args)
endif()

set(env CDRWFLASH_SPEED=max --unset=CDRWFLASH_MACHINE --unset=CDRWFLASH_TRACE --unset=CDRWFLASH_CAST
        --unset=CDRWFLASH_TIME_LIMIT --unset=NO_COLOR --unset=CLICOLOR_FORCE)
if(DEFINED MACHINE)
  file(COPY_FILE "${MACHINE}" "${WORK}/machine.toml")
  list(APPEND env "CDRWFLASH_MACHINE=${WORK}/machine.toml")
elseif(EXISTS "${SCENARIO}/machine.toml")
  list(APPEND env "CDRWFLASH_MACHINE=${SCENARIO}/machine.toml")
endif()
if(EXISTS "${SCENARIO}/env")
  file(STRINGS "${SCENARIO}/env" more)
  list(APPEND env ${more})
endif()

if(EXISTS "${SCENARIO}/packets")
  list(APPEND env "CDRWFLASH_TRACE=${WORK}/trace")
endif()

set(input "${WORK}/no-answers")
file(WRITE "${input}" "")
if(EXISTS "${SCENARIO}/answers")
  set(input "${SCENARIO}/answers")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env ${env} "${PROGRAM}" ${args}
  WORKING_DIRECTORY "${WORK}"
  INPUT_FILE "${input}"
  OUTPUT_FILE "${WORK}/transcript"
  ERROR_FILE "${WORK}/stderr"
  RESULT_VARIABLE status)

file(READ "${WORK}/transcript" transcript)
string(REPLACE "${PROGRAM}" "@PROGRAM@" transcript "${transcript}")
file(WRITE "${WORK}/transcript" "${transcript}")

if(EXISTS "${SCENARIO}/packets")
  file(STRINGS "${WORK}/trace" packet_lines REGEX " packet ")
  set(packets "")
  foreach(line IN LISTS packet_lines)
    string(REGEX REPLACE "^ *[0-9.]+ " "" line "${line}")
    string(APPEND packets "${line}\n")
  endforeach()
  file(WRITE "${WORK}/packets" "${packets}")
endif()

if(UPDATE)
  file(COPY_FILE "${WORK}/transcript" "${SCENARIO}/expected")
  if(EXISTS "${SCENARIO}/packets")
    file(COPY_FILE "${WORK}/packets" "${SCENARIO}/packets")
  endif()
  file(WRITE "${SCENARIO}/status" "${status}\n")
  file(READ "${WORK}/stderr" errors)
  if(errors STREQUAL "")
    file(REMOVE "${SCENARIO}/stderr")
  else()
    file(COPY_FILE "${WORK}/stderr" "${SCENARIO}/stderr")
  endif()
  message(STATUS "updated ${SCENARIO}: status ${status}")
  return()
endif()

set(failures "")
find_program(DIFF diff)

file(STRINGS "${SCENARIO}/status" expected_status LIMIT_COUNT 1)
if(NOT status STREQUAL expected_status)
  string(APPEND failures "exit status ${status}, expected ${expected_status}\n")
endif()

# Compares an expected file with what the run made; a difference goes into
# `failures` as a unified diff (without diff: `fallback`).
function(expect_same_file what expected actual fallback)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${expected}" "${actual}"
                  RESULT_VARIABLE differs)
  if(NOT differs)
    return()
  endif()
  set(text "${what} from ${expected}:\n")
  if(DIFF)
    execute_process(COMMAND "${DIFF}" -u "${expected}" "${actual}" OUTPUT_VARIABLE diff_text)
    string(APPEND text "${diff_text}")
  else()
    string(APPEND text "${fallback}")
  endif()
  set(failures "${failures}${text}" PARENT_SCOPE)
endfunction()

expect_same_file("transcript differs" "${SCENARIO}/expected" "${WORK}/transcript" "${transcript}")
if(EXISTS "${SCENARIO}/packets")
  expect_same_file("packets differ" "${SCENARIO}/packets" "${WORK}/packets" "")
endif()

set(expected_errors "")
if(EXISTS "${SCENARIO}/stderr")
  file(READ "${SCENARIO}/stderr" expected_errors)
endif()
file(READ "${WORK}/stderr" errors)
if(NOT errors STREQUAL expected_errors)
  string(APPEND failures "standard error:\n${errors}\nexpected:\n${expected_errors}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
