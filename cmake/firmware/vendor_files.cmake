# What a release build can check of a vendor's file before anything is
# built: that it is there, its size, and that it is not the image tool's test
# firmware (the identity record "CDRWFWID" at byte 32); of the two files,
# that they are not swapped or the same. Whether the new firmware's trailer
# holds is checked by `cdrw-image check-vendor`, the first build step.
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

# The 16-bit sum of a file's bytes, as a number.
function(cdrw_byte_sum file out)
  file(READ "${file}" hex HEX)
  string(REGEX MATCHALL "........" words "${hex}")
  set(sum 0)
  foreach(w IN LISTS words)
    string(SUBSTRING "${w}" 0 2 a)
    string(SUBSTRING "${w}" 2 2 b)
    string(SUBSTRING "${w}" 4 2 c)
    string(SUBSTRING "${w}" 6 2 d)
    math(EXPR sum "(${sum} + 0x${a} + 0x${b} + 0x${c} + 0x${d}) & 0xFFFF")
  endforeach()
  set(${out} ${sum} PARENT_SCOPE)
endfunction()

# An image's trailer: four hexadecimal digits of the sum, then five printable
# characters of the applicability id. `out` is "none" when the first nine
# bytes are no trailer, "holds" when the digits are the file's own sum, else
# "wrong".
function(cdrw_trailer file out)
  file(READ "${file}" head LIMIT 9 HEX)
  string(TOUPPER "${head}" head)
  if(NOT head MATCHES "^(3[0-9]|4[1-6]|6[1-6])(3[0-9]|4[1-6]|6[1-6])(3[0-9]|4[1-6]|6[1-6])(3[0-9]|4[1-6]|6[1-6])([2-6][0-9A-F]|7[0-9A-E])+$")
    set(${out} none PARENT_SCOPE)
    return()
  endif()
  set(value 0)
  foreach(i 0 2 4 6)
    string(SUBSTRING "${head}" ${i} 1 high)
    math(EXPR at "${i} + 1")
    string(SUBSTRING "${head}" ${at} 1 low)
    if(high STREQUAL "3")
      math(EXPR value "${value} * 16 + 0x${low}")
    else()
      math(EXPR value "${value} * 16 + 9 + 0x${low}")
    endif()
  endforeach()
  cdrw_byte_sum("${file}" sum)
  if(sum EQUAL value)
    set(${out} holds PARENT_SCOPE)
  else()
    set(${out} wrong PARENT_SCOPE)
  endif()
endfunction()

# The mistakes a release engineer can make with the two files, each refused
# on one line naming the setting and the file: the same file twice, an image
# given as the service firmware, the service firmware given as the image.
function(cdrw_check_vendor_pair)
  file(SHA256 "${CDRW_SERVICE_FIRMWARE}" service_hash)
  file(SHA256 "${CDRW_NEW_FIRMWARE}" new_hash)
  if(service_hash STREQUAL new_hash)
    message(FATAL_ERROR "CDRW_SERVICE_FIRMWARE and CDRW_NEW_FIRMWARE hold the same bytes (${CDRW_SERVICE_FIRMWARE}, "
                        "${CDRW_NEW_FIRMWARE}): the service firmware and the new firmware are two files")
  endif()
  cdrw_trailer("${CDRW_SERVICE_FIRMWARE}" service_trailer)
  if(service_trailer STREQUAL "holds")
    message(FATAL_ERROR "CDRW_SERVICE_FIRMWARE: ${CDRW_SERVICE_FIRMWARE} begins with a trailer that holds for its "
                        "own sum: it is an image, not the service firmware")
  endif()
  cdrw_trailer("${CDRW_NEW_FIRMWARE}" new_trailer)
  if(new_trailer STREQUAL "none")
    message(FATAL_ERROR "CDRW_NEW_FIRMWARE has no trailer: is it the service firmware? (${CDRW_NEW_FIRMWARE})")
  endif()
endfunction()
