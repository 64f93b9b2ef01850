# SHA256SUMS for the files of build/dist/, in sha256sum's format, so that
# `sha256sum -c SHA256SUMS` checks them there.
#   cmake -DDIR=<build/dist> -DFILES="<name>;..." -P checksums.cmake
set(sums "")
foreach(name IN LISTS FILES)
  file(SHA256 ${DIR}/${name} hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${DIR}/SHA256SUMS.new "${sums}")
file(RENAME ${DIR}/SHA256SUMS.new ${DIR}/SHA256SUMS)
