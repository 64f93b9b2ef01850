cmake_policy(VERSION 3.25)
# Fixture: makes the scenarios' images with the image tool.
#   cmake -DTOOL=<cdrw-image> -DLIST=images.txt -DIMAGES=<folder> -P make_images.cmake
file(REMOVE_RECURSE "${IMAGES}")
file(MAKE_DIRECTORY "${IMAGES}")
file(STRINGS "${LIST}" lines REGEX "^[^#]")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([^ ]+) +(.*)$" _ "${line}")
  set(name "${CMAKE_MATCH_1}")
  set(command "${CMAKE_MATCH_2}")
  list(GET command 0 verb)
  if(verb STREQUAL "truncate")
    list(GET command 1 source)
    list(GET command 2 size)
    execute_process(COMMAND head -c ${size} "${IMAGES}/${source}"
                    OUTPUT_FILE "${IMAGES}/${name}" RESULT_VARIABLE rc)
  else()
    execute_process(COMMAND "${TOOL}" ${command} -o "${IMAGES}/${name}"
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "making ${name} failed (${rc}): ${out}${err}")
  endif()
endforeach()
