# Runs an upgrade on the simulated PC with a bus trace, then writes the
# trace's views with cdrw-trace: the default PC, or the PC of MACHINE (copied
# into WORK first, so a state file it names is written there).
#
#   cmake -DPROGRAM=<cdrwflash> -DTOOL=<cdrw-trace> -DSERVICE=<service.bin>
#         -DWORK=<folder> [-DMACHINE=<file>] [-DSTATUS=<n>] [-DSVG=<file>]
#         -P default_trace.cmake
#
# The run must end with STATUS (default 0). WORK ends up with trace,
# transcript, summary, trace.json, trace.vcd and trace.svg (or the SVG goes
# to SVG).
cmake_policy(VERSION 3.25)
foreach(var PROGRAM TOOL SERVICE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "default_trace.cmake: ${var} not set")
  endif()
endforeach()
if(NOT DEFINED SVG)
  set(SVG "${WORK}/trace.svg")
endif()
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${SERVICE}" "${WORK}/service.bin")
set(machine --unset=CDRWFLASH_MACHINE)
if(DEFINED MACHINE)
  file(COPY_FILE "${MACHINE}" "${WORK}/machine.toml")
  set(machine "CDRWFLASH_MACHINE=${WORK}/machine.toml")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env CDRWFLASH_SPEED=max "CDRWFLASH_TRACE=${WORK}/trace" ${machine}
          --unset=CDRWFLASH_TIME_LIMIT "${PROGRAM}"
  WORKING_DIRECTORY "${WORK}"
  INPUT_FILE /dev/null
  OUTPUT_FILE "${WORK}/transcript"
  RESULT_VARIABLE status)
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "the upgrade ended with status ${status}, not ${STATUS}")
endif()
execute_process(
  COMMAND "${TOOL}" "${WORK}/trace" --json "${WORK}/trace.json" --vcd "${WORK}/trace.vcd" --svg "${SVG}"
          --summary
  OUTPUT_FILE "${WORK}/summary"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cdrw-trace ended with status ${status}")
endif()
