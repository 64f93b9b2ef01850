# MANIFEST.txt: every firmware file the media carry, with its kind, its
# checksums and its revision, as cdrw-image's show reads them. Test firmware
# carries the test mark, with its revision; a vendor's file states none.
#   cmake -DTOOL=<cdrw-image> -DFILES="<path>|<name>|<what>|<where>+<where>...;..."
#         -DTITLE=<line>
#         -DOUT=<MANIFEST.txt> -DDOS_OUT=<MANIFEST.TXT, CR LF> -P manifest.cmake
cmake_minimum_required(VERSION 3.25)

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
  # What cdrw-image's show reads in it: the kind (by the test mark), the
  # 16-bit sum as the program computes it, the trailer, the revision.
  execute_process(COMMAND ${TOOL} show ${path} OUTPUT_VARIABLE shown RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT shown MATCHES "\nchecksum +([0-9A-F][0-9A-F][0-9A-F][0-9A-F])")
    message(FATAL_ERROR "cdrw-image show ${path} gave no checksum:\n${shown}")
  endif()
  set(sum ${CMAKE_MATCH_1})
  if(shown MATCHES "\nkind +test firmware")
    set(kind "test (made by cdrw-image for the simulated drive; refused on a real PC)")
    if(NOT shown MATCHES "\nrevision +\"([^\"]*)\"")
      message(FATAL_ERROR "cdrw-image show ${path} gave no revision:\n${shown}")
    endif()
    set(revision "${CMAKE_MATCH_1} (its identity record)")
    list(APPEND kinds test)
  elseif(shown MATCHES "\nkind +vendor firmware")
    set(kind "vendor (the drive vendor's own file)")
    if(name STREQUAL "recovery.bin")
      set(kind "vendor (the vendor's new firmware, trailer id changed by the build)")
    endif()
    set(revision "not stated in the file (the vendor's notes give it)")
    list(APPEND kinds vendor)
  else()
    message(FATAL_ERROR "cdrw-image show ${path} gave no kind:\n${shown}")
  endif()
  string(REGEX MATCH "\ntrailer +(checksum \"[^\n]*)\n" trailer_line "${shown}")
  set(trailer "${CMAKE_MATCH_1}")
  string(APPEND blocks "\n${name}: ${what}\n"
         "  kind      ${kind}\n"
         "  size      ${size} bytes\n"
         "  sha256    ${sha256}\n"
         "  checksum  ${sum} (the 16-bit sum of its bytes)\n")
  if(NOT name STREQUAL "service.bin")
    string(APPEND blocks "  trailer   ${trailer}\n")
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
