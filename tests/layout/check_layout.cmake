# Fails, naming each break, when a layout rule does not hold (see
# CMakeLists.txt beside this file). LINKS: NAME=LIBRARIES lines; SOURCE: the
# source tree.
set(breaks "")

# What a system library may link: its build environment (include folders,
# definitions, warnings), which links nothing.
file(STRINGS ${LINKS} lines)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([^=]*)=(.*)$" _ "${line}")
  set(library ${CMAKE_MATCH_1})
  set(linked ${CMAKE_MATCH_2})
  foreach(item IN LISTS linked)
    if(library STREQUAL "cdrw_build_env" OR NOT item STREQUAL "cdrw_build_env")
      string(APPEND breaks "  ${library} links ${item}: a system library links no platform\n")
    endif()
  endforeach()
endforeach()

# Includes that a folder may not have: FOLDERS, then the pattern of the
# forbidden include, then why.
function(forbid_includes folders pattern why)
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE files ${SOURCE}/src/${folder}/*.cpp ${SOURCE}/src/${folder}/*.h)
    foreach(file IN LISTS files)
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"${pattern}")
      foreach(include IN LISTS includes)
        file(RELATIVE_PATH name ${SOURCE} ${file})
        string(STRIP "${include}" include)
        string(APPEND breaks "  ${name}: ${include}: ${why}\n")
      endforeach()
    endforeach()
  endforeach()
  set(breaks "${breaks}" PARENT_SCOPE)
endfunction()
forbid_includes("upgrade;transport;commands;image;console;passthrough" "platform/[^\"]*/"
                "the system includes only the platform interface (src/platform/*.h)")
forbid_includes("platform/dos" "platform/pc/"
                "the DOS program includes nothing of the kernel's (shared code is in platform/x86)")
forbid_includes("platform/x86" "platform/(pc|dos)/"
                "the shared x86 code includes neither target's headers")
forbid_includes("platform/common;platform/screen;platform/rehearsal" "platform/(pc|dos|sim|host|drives|sg|x86)/"
                "what every target shares includes no target's headers")

if(breaks)
  message(FATAL_ERROR "The layout's rules do not hold:\n${breaks}")
endif()
