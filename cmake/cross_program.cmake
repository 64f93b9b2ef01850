# A program cross-built from the same sources as a product of the host build:
# the PLATFORM configuration (cmake/PLATFORM/toolchain.cmake, the host build's
# generated data) built in build/PLATFORM, then its PROGRAM with the default
# image embedded as OUT (cross_program_step.cmake). ALSO names another
# program of that build that tests use. ON_FAILURE is WARNING (a program that
# does not build fails its tests) or FATAL_ERROR (it fails the host build).
# DIR names the sub-build's folder below build/ (default: PLATFORM) and ARGS
# adds settings to its configuration, for two builds of one platform.
include(ExternalProject)

function(cdrw_cross_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PLATFORM;BUILD_TYPE;PROGRAM;OUT;ALSO;ON_FAILURE;DIR" "ARGS")
  set(dir ${CMAKE_BINARY_DIR}/${arg_PLATFORM})
  if(arg_DIR)
    set(dir ${CMAKE_BINARY_DIR}/${arg_DIR})
  endif()
  set(also_args)
  set(also_files)
  if(arg_ALSO)
    set(also_args -DALSO=${arg_ALSO})
    set(also_files ${dir}/${arg_ALSO})
  endif()
  ExternalProject_Add(${target}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${arg_PLATFORM}/toolchain.cmake
      -DCDRW_PLATFORM=${arg_PLATFORM}
      -DCMAKE_BUILD_TYPE=${arg_BUILD_TYPE}
      -DCDRW_HOST_GENERATED=${CMAKE_BINARY_DIR}/generated
      ${arg_ARGS}
    BUILD_COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DPROGRAM=${arg_PROGRAM} -DOUT=${arg_OUT} ${also_args}
                  -DTOOL=$<TARGET_FILE:cdrw-image> -DIMAGE=${CDRW_EXAMPLE_IMAGE}
                  -DPLATFORM=${arg_PLATFORM} -DON_FAILURE=${arg_ON_FAILURE}
                  -DSTRIP=${CMAKE_STRIP} -DOBJCOPY=${CMAKE_OBJCOPY}
                  -P ${CMAKE_SOURCE_DIR}/cmake/cross_program_step.cmake
    INSTALL_COMMAND ""
    # The sub-build globs the sources itself and knows what is stale.
    BUILD_ALWAYS TRUE
    BUILD_BYPRODUCTS ${arg_OUT} ${also_files}
    DEPENDS cdrw_firmware_data cdrw-image)
endfunction()
