# What a release build can check of a vendor's file before anything is
# built: that it is there, its size, and that it is not the image tool's test
# firmware (the identity record "CDRWFWID" at byte 32). The new firmware's
# trailer is checked by `cdrw-image check-vendor`, the first build step.
function(cdrw_check_vendor_file variable what)
  set(file "${${variable}}")
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "${variable}: ${file} is not a file")
  endif()
  file(SIZE "${file}" size)
  if(NOT size EQUAL 262144)
    message(FATAL_ERROR "${variable}: ${file}: ${size} bytes; ${what} has 262144")
  endif()
  file(READ "${file}" mark OFFSET 32 LIMIT 8 HEX)
  string(TOUPPER "${mark}" mark)
  if(mark STREQUAL "4344525746574944")
    message(FATAL_ERROR "${variable}: ${file}: test firmware made by cdrw-image (the identity record at byte 32), "
                        "not ${what}")
  endif()
endfunction()
