# SHA256SUMS for the files of build/dist/, in sha256sum's format, so that
# `sha256sum -c SHA256SUMS` checks them there. Files of an earlier build that
# this one does not make go.
#   cmake -DDIR=<build/dist> -DFILES="<name>;..." -P checksums.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB present RELATIVE ${DIR} ${DIR}/*)
foreach(name IN LISTS present)
  if(NOT name IN_LIST FILES AND NOT name STREQUAL "SHA256SUMS")
    file(REMOVE ${DIR}/${name})
  endif()
endforeach()
set(sums "")
foreach(name IN LISTS FILES)
  file(SHA256 ${DIR}/${name} hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${DIR}/SHA256SUMS.new "${sums}")
file(RENAME ${DIR}/SHA256SUMS.new ${DIR}/SHA256SUMS)
