cmake_policy(VERSION 3.25)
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
set(system "upgrade;transport;commands;image;console;passthrough;engine")
forbid_includes("${system}" "platform/[^\"]*/"
                "the system includes only the platform interface (src/platform/*.h)")
# The engine contract is engine/engine.h: only the register engine itself
# sees its registers, interrupts and waits.
forbid_includes("upgrade;commands;image;console;passthrough;engine" "transport/"
                "only the register engine includes its own headers (the contract is engine/engine.h)")
forbid_includes("engine" "[a-z]+/" "the engine contract includes nothing of the system or a platform")
# The targets and what they build on: each folder includes the platform
# interface and the folders named in its README, never a system header.
forbid_includes("platform" "(upgrade|transport|commands|image|console|passthrough|engine)/"
                "a platform includes no system header")
forbid_includes("platform/msdos" "platform/(pc|sim|host|drives|sg|win|passhost)/"
                "the DOS program includes nothing of the kernel's nor of the hosted targets' (shared code is in platform/x86)")
forbid_includes("platform/pc" "platform/(msdos|sim|host|drives|sg|win|passhost)/"
                "the kernel includes nothing of the DOS program's nor of the hosted targets'")
forbid_includes("platform/x86" "platform/(pc|msdos|sim|host|drives|sg|win|passhost|rehearsal)/"
                "the shared x86 code includes neither target's headers")
forbid_includes("platform/common;platform/screen;platform/rehearsal"
                "platform/(pc|msdos|sim|host|drives|sg|win|passhost|x86)/" "what every target shares includes no target's headers")
forbid_includes("platform/host" "platform/(pc|msdos|sim|drives|sg|win|passhost|x86|rehearsal)/"
                "the console side of a hosted run serves both hosted programs: no device model, PC or pass-through")
forbid_includes("platform/drives" "platform/(pc|msdos|sim|sg|win|passhost|x86|screen|rehearsal)/"
                "the drive models stand on the host's clock and settings alone: the PC around them includes them")
forbid_includes("platform/sim" "platform/(pc|msdos|sg|win|passhost|x86|rehearsal)/"
                "the simulated PC is the host, the drives and the shared facts")
forbid_includes("platform/sg" "platform/(pc|msdos|sim|drives|win|x86)/"
                "the Linux program talks to real drives: nothing simulated, nothing of the freestanding targets")
forbid_includes("platform/win" "platform/(pc|msdos|sim|drives|sg|x86)/"
                "the Windows program talks to real drives: nothing simulated, nothing of the other targets")
forbid_includes("platform/passhost" "platform/(pc|msdos|sim|drives|sg|win|x86|screen)/"
                "what both pass-through programs share includes host, rehearsal, common and the platform interface only")

# No two folders of src/ include each other, directly or through others:
# each folder's includes are its edges (a folder is the path of a file's
# directory below src/, an include names its folder by its rooted path).
file(GLOB_RECURSE all_files RELATIVE ${SOURCE}/src ${SOURCE}/src/*.cpp ${SOURCE}/src/*.h)
set(folders "")
foreach(file IN LISTS all_files)
  get_filename_component(from ${file} DIRECTORY)
  string(MAKE_C_IDENTIFIER "${from}" from_id)
  list(APPEND folders ${from})
  file(STRINGS ${SOURCE}/src/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/[^\"]*\"")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)/[^/\"]*\".*$" "\\1" to "${include}")
    if(NOT to STREQUAL from AND EXISTS ${SOURCE}/src/${to})
      list(APPEND edges_${from_id} ${to})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES folders)
foreach(from IN LISTS folders)
  string(MAKE_C_IDENTIFIER "${from}" from_id)
  if(DEFINED edges_${from_id})
    list(REMOVE_DUPLICATES edges_${from_id})
  endif()
endforeach()
# For each edge FROM -> TO: a path back from TO to FROM closes a circle.
foreach(from IN LISTS folders)
  string(MAKE_C_IDENTIFIER "${from}" from_id)
  foreach(to IN LISTS edges_${from_id})
    set(seen ${to})
    set(queue ${to})
    string(MAKE_C_IDENTIFIER "${to}" to_id)
    set(path_${to_id} "${from} -> ${to}")
    while(queue)
      list(POP_FRONT queue node)
      string(MAKE_C_IDENTIFIER "${node}" node_id)
      foreach(next IN LISTS edges_${node_id})
        string(MAKE_C_IDENTIFIER "${next}" next_id)
        if(next STREQUAL from)
          string(APPEND breaks "  ${path_${node_id}} -> ${from}: folders include each other in a circle\n")
          set(queue "")
          break()
        endif()
        if(NOT next IN_LIST seen)
          list(APPEND seen ${next})
          list(APPEND queue ${next})
          set(path_${next_id} "${path_${node_id}} -> ${next}")
        endif()
      endforeach()
    endwhile()
  endforeach()
endforeach()

if(breaks)
  message(FATAL_ERROR "The layout's rules do not hold:\n${breaks}")
endif()
