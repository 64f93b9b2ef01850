# The live screen under tmux: the whole program in-process for the final
# screen (with the fault tests' run helpers), and the built one in a pane.
if(TARGET test_terminal)
  target_sources(test_terminal PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/faults/fault_run.cpp)
  target_include_directories(test_terminal PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/faults)
  target_compile_definitions(test_terminal PRIVATE CDRW_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(test_terminal cdrwflash cdrw-image cdrw_firmware_data)
endif()
