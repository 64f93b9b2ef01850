# SHA256SUMS for the files of build/dist/, in sha256sum's format, so that
# `sha256sum -c SHA256SUMS` checks them there, and with a key its signature
# SHA256SUMS.asc (armoured, detached, made by gpg: `gpg --verify
# SHA256SUMS.asc SHA256SUMS`). Files of an earlier build that this one does
# not make go.
#   cmake -DDIR=<build/dist> -DFILES="<name>;..." [-DKEY=<gpg key>] -DGPG=<gpg> -P checksums.cmake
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

if(NOT KEY)
  return()
endif()
if(NOT GPG)
  message(FATAL_ERROR "SHA256SUMS cannot be signed with ${KEY}: gpg is not installed (Debian's package gpg)")
endif()
execute_process(COMMAND ${GPG} --batch --yes --local-user ${KEY} --armor --detach-sign
                        --output ${DIR}/SHA256SUMS.asc.new ${DIR}/SHA256SUMS
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  # The signature must hold before it goes out.
  execute_process(COMMAND ${GPG} --batch --verify ${DIR}/SHA256SUMS.asc.new ${DIR}/SHA256SUMS
                  RESULT_VARIABLE result OUTPUT_VARIABLE verified ERROR_VARIABLE verified)
  string(APPEND output "${verified}")
endif()
if(NOT result EQUAL 0)
  file(REMOVE ${DIR}/SHA256SUMS.asc.new)
  message(FATAL_ERROR "SHA256SUMS could not be signed with the key ${KEY}:\n${output}")
endif()
file(RENAME ${DIR}/SHA256SUMS.asc.new ${DIR}/SHA256SUMS.asc)
