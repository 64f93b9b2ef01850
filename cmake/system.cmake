# The system (the upgrade procedure, the firmware image, the command
# catalogue and discovery, the console feedback, and an engine that carries
# a command): a static library for each folder, the same in
# every build. None links a platform, nor a command engine: a program picks
# its platform and, with cdrw_link_system, the engine that carries a command
# (the register transport, src/transport, or its twin, the pass-through,
# src/passthrough). The build defines cdrw_build_env first: the include
# folders, definitions and options its system code is compiled with.
function(cdrw_system_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  add_library(cdrw_${name} STATIC ${sources})
  target_include_directories(cdrw_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(cdrw_${name} PUBLIC cdrw_build_env)
endfunction()
foreach(name console commands image upgrade transport passthrough)
  cdrw_system_library(${name})
endforeach()

# The system with its engine and the program's platform libraries (after
# the engine): the layers call down and, at the engine seam, across
# (discovery's probe, the dispatcher's command), and a platform's start calls
# the system's entry: one group, searched until nothing is left.
# CMake knows the group for GNU ld; the cross builds' ld.lld takes the same
# options (and needs no second pass).
if(NOT CMAKE_CXX_LINK_GROUP_USING_RESCAN_SUPPORTED)
  set(CMAKE_CXX_LINK_GROUP_USING_RESCAN "LINKER:--start-group" "LINKER:--end-group")
  set(CMAKE_CXX_LINK_GROUP_USING_RESCAN_SUPPORTED TRUE)
endif()
function(cdrw_link_system target engine)
  set(platform)
  foreach(library IN LISTS ARGN)
    string(APPEND platform ",${library}")
  endforeach()
  target_link_libraries(${target} PRIVATE
    "$<LINK_GROUP:RESCAN,cdrw_upgrade,cdrw_image,cdrw_commands,cdrw_${engine},cdrw_console${platform}>")
endfunction()
