# MANIFEST.txt: every firmware file the media carry, with its kind, its
# checksums and its revision. Test firmware is told by the mark every file
# of cdrw-image carries, the simulated drive's identity record ("CDRWFWID",
# role S or N, the revision) at bytes 32-47; a vendor's file does not carry
# it, and states no revision of its own: the build's setting is given.
#   cmake -DTOOL=<cdrw-image> -DFILES="<path>|<name>|<what>|<where>+<where>...;..."
#         -DTITLE=<line> -DREVISION=<the build's image revision>
#         -DOUT=<MANIFEST.txt> -DDOS_OUT=<MANIFEST.TXT, CR LF> -P manifest.cmake
cmake_minimum_required(VERSION 3.25)

# The bytes of a file as text (file(READ) with a LIMIT may add a line end).
function(read_bytes path offset limit out)
  file(READ ${path} hex OFFSET ${offset} LIMIT ${limit} HEX)
  set(text "")
  string(LENGTH "${hex}" length)
  foreach(at RANGE 0 ${length} 2)
    if(at LESS length)
      string(SUBSTRING "${hex}" ${at} 2 byte)
      math(EXPR code "0x${byte}")
      string(ASCII ${code} char)
      string(APPEND text "${char}")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(kinds "")
set(blocks "")
foreach(entry IN LISTS FILES)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 path)
  list(GET entry 1 name)
  list(GET entry 2 what)
  list(GET entry 3 where)
  file(SIZE ${path} size)
  file(SHA256 ${path} sha256)
  file(READ ${path} mark OFFSET 32 LIMIT 9 HEX)
  # The 16-bit sum, as the program computes it: cdrw-image's own reading.
  execute_process(COMMAND ${TOOL} show ${path} OUTPUT_VARIABLE shown RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT shown MATCHES "\nchecksum +([0-9A-F][0-9A-F][0-9A-F][0-9A-F])")
    message(FATAL_ERROR "cdrw-image show ${path} gave no checksum:\n${shown}")
  endif()
  set(sum ${CMAKE_MATCH_1})
  if(mark MATCHES "^4344525746574944(53|4e)$")  # CDRWFWID, then S or N
    set(kind "test (made by cdrw-image for the simulated drive; refused on a real PC)")
    read_bytes(${path} 41 4 revision)
    set(revision "${revision} (its identity record)")
    list(APPEND kinds test)
  else()
    set(kind "vendor (the drive vendor's own file)")
    if(name STREQUAL "service.bin")
      set(revision "not stated in the file")
    else()
      set(revision "${REVISION} (the build's CDRW_IMAGE_REVISION; the file states none)")
    endif()
    list(APPEND kinds vendor)
  endif()
  string(APPEND blocks "\n${name}: ${what}\n"
         "  kind      ${kind}\n"
         "  size      ${size} bytes\n"
         "  sha256    ${sha256}\n"
         "  checksum  ${sum} (the 16-bit sum of its bytes)\n")
  if(NOT name STREQUAL "service.bin")
    read_bytes(${path} 0 4 digits)
    read_bytes(${path} 4 5 agid)
    string(APPEND blocks "  trailer   checksum \"${digits}\", applicability id \"${agid}\"\n")
  endif()
  string(APPEND blocks "  revision  ${revision}\n")
  string(REPLACE "+" ";" where "${where}")
  foreach(place IN LISTS where)
    string(APPEND blocks "  on        ${place}\n")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES kinds)
if(kinds STREQUAL "vendor")
  set(text "${TITLE} release media: the drive vendor's firmware files.\n")
else()
  string(CONCAT text "${TITLE} REHEARSAL MEDIA: they hold test firmware, which the programs\n"
         "refuse on a real PC. Release media are built from the vendor's files.\n")
endif()
string(APPEND text "${blocks}")
file(WRITE ${OUT}.new "${text}")
file(RENAME ${OUT}.new ${OUT})
string(REPLACE "\n" "\r\n" dos_text "${text}")
file(WRITE ${DOS_OUT} "${dos_text}")
