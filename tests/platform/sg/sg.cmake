# The Linux pass-through program on the simulated PC's drives: the fake
# SG_IO bus, the program built on it (build/cdrwflash-sg-fake), and the tests
# that compare its runs with the simulated PC's.
add_library(cdrw_sg_fake_bus STATIC ${CMAKE_CURRENT_LIST_DIR}/fake/fake_bus.cpp
            ${CMAKE_CURRENT_LIST_DIR}/fake/atapi_host_adapter.cpp)
target_include_directories(cdrw_sg_fake_bus PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(cdrw_sg_fake_bus PUBLIC cdrw_sg cdrw_sim)
cdrw_warnings(cdrw_sg_fake_bus)

add_executable(cdrwflash-sg-fake ${CMAKE_CURRENT_LIST_DIR}/fake/fake_main.cpp)
cdrw_link_system(cdrwflash-sg-fake passthrough cdrw_sg cdrw_passhost)
target_link_libraries(cdrwflash-sg-fake PRIVATE cdrw_sg_fake_bus cdrw_sim)
set_target_properties(cdrwflash-sg-fake PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
cdrw_warnings(cdrwflash-sg-fake)
# Its default image, as the real program has it.
cdrw_embed_default_image(cdrwflash-sg-fake)

# The runs of both programs share the fault tests' workspace and runner.
cdrw_test_folder(platform/sg cdrw_sg_fake_bus cdrw_sg)
target_sources(test_platform_sg PRIVATE ${CMAKE_SOURCE_DIR}/tests/faults/fault_run.cpp)
target_compile_definitions(test_platform_sg PRIVATE CDRW_BUILD_DIR="${CMAKE_BINARY_DIR}" CDRW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(test_platform_sg cdrwflash cdrwflash-sg-fake cdrw-image cdrw_firmware_data)

# The packaged program's call to logind, on a bus of the test's own.
if(TARGET cdrwflash-sg-packaged)
  add_executable(test_platform_sg_logind ${CMAKE_CURRENT_LIST_DIR}/logind/logind_test.cpp
                 ${CMAKE_SOURCE_DIR}/src/platform/sg/inhibit.cpp)
  target_compile_definitions(test_platform_sg_logind PRIVATE CDRW_SG_LOGIND)
  target_include_directories(test_platform_sg_logind PRIVATE ${CMAKE_SOURCE_DIR}/src ${CDRW_SD_BUS_INCLUDE})
  target_link_libraries(test_platform_sg_logind PRIVATE ${CDRW_LIBSYSTEMD} GTest::gtest GTest::gtest_main)
  cdrw_warnings(test_platform_sg_logind)
  gtest_discover_tests(test_platform_sg_logind DISCOVERY_TIMEOUT 60 PROPERTIES LABELS sg)
endif()
