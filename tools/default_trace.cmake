# Runs a default upgrade on the simulated PC with a bus trace, then writes the
# trace's views with cdrw-trace.
#
#   cmake -DPROGRAM=<cdrwflash> -DTOOL=<cdrw-trace> -DSERVICE=<service.bin>
#         -DWORK=<folder> [-DSVG=<file>] -P default_trace.cmake
#
# WORK ends up with trace, transcript, trace.json, trace.vcd and trace.svg
# (or the SVG goes to SVG).
cmake_policy(VERSION 3.25)
foreach(var PROGRAM TOOL SERVICE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "default_trace.cmake: ${var} not set")
  endif()
endforeach()
if(NOT DEFINED SVG)
  set(SVG "${WORK}/trace.svg")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${SERVICE}" "${WORK}/service.bin")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env CDRWFLASH_SPEED=max "CDRWFLASH_TRACE=${WORK}/trace"
          --unset=CDRWFLASH_MACHINE --unset=CDRWFLASH_TIME_LIMIT "${PROGRAM}"
  WORKING_DIRECTORY "${WORK}"
  INPUT_FILE /dev/null
  OUTPUT_FILE "${WORK}/transcript"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the default upgrade ended with status ${status}")
endif()
execute_process(
  COMMAND "${TOOL}" "${WORK}/trace" --json "${WORK}/trace.json" --vcd "${WORK}/trace.vcd" --svg "${SVG}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cdrw-trace ended with status ${status}")
endif()
