# The fault tests run the whole program in-process, in a folder of their own
# holding the build's service.bin and images (and images made with the
# image tool).
if(TARGET test_faults)
  target_compile_definitions(test_faults PRIVATE CDRW_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(test_faults cdrwflash cdrw-image cdrw_firmware_data cdrw_recovery)
endif()
