# The project's own C++ files against the formatter (.clang-format at the
# root). FORMAT: clang-format; SOURCE: the source tree. Without FIX: fails,
# naming the files the formatter would change (what `make test` runs); with
# FIX=1: formats them in place (`make format`).
file(GLOB_RECURSE files ${SOURCE}/src/*.cpp ${SOURCE}/src/*.h ${SOURCE}/tools/*.cpp ${SOURCE}/tools/*.h
     ${SOURCE}/tests/*.cpp ${SOURCE}/tests/*.h ${SOURCE}/tests/*.c ${SOURCE}/bench/*.cpp ${SOURCE}/fuzz/*.cpp
     ${SOURCE}/fuzz/*.h)
list(FILTER files EXCLUDE REGEX "/node_modules/")
if(FIX)
  execute_process(COMMAND ${FORMAT} -i ${files} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FORMAT} failed")
  endif()
  return()
endif()
set(unformatted "")
foreach(file IN LISTS files)
  execute_process(COMMAND ${FORMAT} --dry-run --Werror ${file} RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    file(RELATIVE_PATH name ${SOURCE} ${file})
    string(APPEND unformatted "  ${name}\n")
  endif()
endforeach()
if(unformatted)
  message(FATAL_ERROR "Not as the formatter writes them (make format mends):\n${unformatted}")
endif()
