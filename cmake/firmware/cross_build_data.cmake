# Build data for a cross-built target (the bare PC, DOS): the generated
# headers of a host build when given (CDRW_HOST_GENERATED), so every target
# carries the same signature and CHKSUM0; else made here from the same
# settings and template. Sets `generated` to the folder.
set(CDRW_HOST_GENERATED "" CACHE PATH "The generated/ folder of a host build whose build data to use")
if(CDRW_HOST_GENERATED)
  set(generated ${CDRW_HOST_GENERATED})
else()
  set(generated ${CMAKE_BINARY_DIR}/generated)
  string(REPLACE " " ";" sig_bytes "${CDRW_VENDOR_SIGNATURE}")
  list(LENGTH sig_bytes sig_len)
  if(NOT sig_len EQUAL 3)
    message(FATAL_ERROR "CDRW_VENDOR_SIGNATURE must be three hexadecimal bytes, got '${CDRW_VENDOR_SIGNATURE}'")
  endif()
  list(GET sig_bytes 0 CDRW_SIG0)
  list(GET sig_bytes 1 CDRW_SIG1)
  list(GET sig_bytes 2 CDRW_SIG2)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/firmware/build_config.h.in ${generated}/build_config.h @ONLY)
  set(chksum0 "${CDRW_CHKSUM0}")
  if(chksum0 STREQUAL "")
    set(chksum0 "0000")
    message(STATUS "${CDRW_PLATFORM}: CDRW_CHKSUM0 not set; service.bin's checksum is taken as 0000")
  endif()
  file(CONFIGURE OUTPUT ${generated}/chksum0.h
       CONTENT "#pragma once\n#define CDRW_CHKSUM0 \"${chksum0}\"\n")
endif()
