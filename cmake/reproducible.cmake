# The same bytes from the same source, wherever and whenever it is built.
#
# Paths: the checkout and the build folder are mapped to fixed names in
# everything compiled (debug information, __FILE__), so neither the folder
# nor its depth shows in a program or its build id. GCC takes the last map
# that matches, clang the longest: the build folder, which may lie inside
# the checkout, comes last. A cross build (CDRW_PLATFORM) is build/NAME and
# reads the host build's generated headers, mapped the same way.
if(CDRW_PLATFORM)
  set(build_name build/${CDRW_PLATFORM})
else()
  set(build_name build)
endif()
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=${build_name})
if(CDRW_HOST_GENERATED)
  add_compile_options(-ffile-prefix-map=${CDRW_HOST_GENERATED}=build/generated)
endif()
# A Windows program's header carries the time it was linked, unless told not
# to (mingw-w64's ld).
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# Time: every medium carries one, SOURCE_DATE_EPOCH. From the environment
# when it is set there; else the last commit's time; a tree without git
# history takes a fixed date and says so. Written to
# generated/source_date_epoch.txt, which what makes the media depends on
# (rewritten only when it changes).
function(cdrw_source_date_epoch)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(from "SOURCE_DATE_EPOCH")
  if(NOT epoch MATCHES "^[0-9]+$")
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
    set(from "the last commit")
    # A new commit dates the media anew at the next build.
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute --git-path logs/HEAD
                    OUTPUT_VARIABLE reflog OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(reflog AND EXISTS "${reflog}")
      set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${reflog}")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch 1767225600)
    message(WARNING "No git history and no SOURCE_DATE_EPOCH: the media are dated 2026-01-01 00:00:00 UTC "
                   "(SOURCE_DATE_EPOCH=1767225600)")
  else()
    message(STATUS "The media are dated by ${from}: SOURCE_DATE_EPOCH=${epoch}")
  endif()
  set(CDRW_SOURCE_DATE_EPOCH ${epoch} PARENT_SCOPE)
  set(CDRW_SOURCE_DATE_FILE ${CMAKE_BINARY_DIR}/generated/source_date_epoch.txt PARENT_SCOPE)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/source_date_epoch.txt CONTENT "${epoch}\n")
endfunction()
