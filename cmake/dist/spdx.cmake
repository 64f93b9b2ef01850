# The boot image's bill of materials, an SPDX 2.3 JSON document: cdrwflash
# with its version and licence, every Debian package whose files the image
# carries (packages.txt, with the licence its copyright file in licences/
# states), and each firmware file with its checksums and kind. Included by
# make_iso.cmake once bundled.sh has written packages.txt and licences/:
#   STAGE      the image's folder: packages.txt, licences/NAME.txt
#   FIRMWARE   "<path>|<path on the disc>;..." the firmware files
#   KIND       test or vendor
#   VERSION    the project's version
#   SPDX_OUT   the document, also put on the image as /cdrwflash.spdx.json
# SOURCE_DATE_EPOCH (the environment) is its creation time: the same
# inputs give the same bytes.

# A JSON string of TEXT.
function(cdrw_json out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# An SPDX id of NAME: letters, digits, "." and "-".
function(cdrw_spdx_id out prefix name)
  string(REGEX REPLACE "[^A-Za-z0-9.-]" "-" name "${name}")
  set(${out} "SPDXRef-${prefix}-${name}" PARENT_SCOPE)
endfunction()

# Debian's short licence names (copyright format 1.0) as SPDX ids; a name
# SPDX lacks becomes a LicenseRef of its own.
set(spdx_refs)
function(cdrw_spdx_licence out name)
  set(known "GPL-1|GPL-1.0-only" "GPL-1+|GPL-1.0-or-later" "GPL-2|GPL-2.0-only" "GPL-2+|GPL-2.0-or-later"
            "GPL-3|GPL-3.0-only" "GPL-3+|GPL-3.0-or-later" "LGPL-2|LGPL-2.0-only" "LGPL-2+|LGPL-2.0-or-later"
            "LGPL-2.1|LGPL-2.1-only" "LGPL-2.1+|LGPL-2.1-or-later" "LGPL-3|LGPL-3.0-only"
            "LGPL-3+|LGPL-3.0-or-later" "Expat|MIT" "MIT|MIT" "BSD-2-clause|BSD-2-Clause" "BSD-2-Clause|BSD-2-Clause"
            "BSD-3-clause|BSD-3-Clause" "BSD-3-Clause|BSD-3-Clause" "ISC|ISC" "Zlib|Zlib" "zlib|Zlib"
            "Apache-2.0|Apache-2.0" "CC-BY-SA-3.0|CC-BY-SA-3.0" "CC0-1.0|CC0-1.0" "MPL-2.0|MPL-2.0")
  foreach(pair IN LISTS known)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 debian)
    if(name STREQUAL debian)
      list(GET pair 1 id)
      set(${out} ${id} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  string(REGEX REPLACE "[^A-Za-z0-9.-]" "-" ref "LicenseRef-${name}")
  set(spdx_refs ${spdx_refs} "${ref}" PARENT_SCOPE)
  set(${out} ${ref} PARENT_SCOPE)
endfunction()

# The licence a Debian copyright file states: its License: fields, when it
# is in the machine-readable format; NOASSERTION when it is prose.
function(cdrw_declared_licence out file)
  file(READ "${file}" text)
  if(NOT text MATCHES "^Format: ")
    set(${out} NOASSERTION PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCHALL "\nLicense: *[^\n]+" fields "${text}")
  set(terms)
  foreach(field IN LISTS fields)
    string(REGEX REPLACE "^\nLicense: *" "" field "${field}")
    string(STRIP "${field}" field)
    # "A or B", "A and B": each name as SPDX has it.
    string(REGEX REPLACE " +(or|and) +" ";\\1;" words "${field}")
    set(term)
    foreach(word IN LISTS words)
      if(word STREQUAL "or" OR word STREQUAL "and")
        string(TOUPPER " ${word} " word)
        string(APPEND term "${word}")
      else()
        cdrw_spdx_licence(id "${word}")
        string(APPEND term "${id}")
      endif()
    endforeach()
    if(term MATCHES " ")
      set(term "(${term})")
    endif()
    list(APPEND terms "${term}")
  endforeach()
  list(REMOVE_DUPLICATES terms)
  list(SORT terms)
  if(NOT terms)
    set(${out} NOASSERTION PARENT_SCOPE)
  else()
    list(JOIN terms " AND " expression)
    set(${out} "${expression}" PARENT_SCOPE)
  endif()
  set(spdx_refs ${spdx_refs} PARENT_SCOPE)
endfunction()

set(packages_json "")
set(relations "")
set(main_id SPDXRef-Package-cdrwflash)
string(APPEND packages_json "    {\n      \"SPDXID\": \"${main_id}\",\n      \"name\": \"cdrwflash\",\n"
       "      \"versionInfo\": \"${VERSION}\",\n      \"downloadLocation\": \"NOASSERTION\",\n"
       "      \"filesAnalyzed\": false,\n      \"licenseConcluded\": \"MIT\",\n      \"licenseDeclared\": \"MIT\",\n"
       "      \"copyrightText\": \"NOASSERTION\",\n"
       "      \"comment\": \"The bare-PC kernel /boot/cdrwflash.elf and the Linux entry's cdrwflash-sg, with the "
       "firmware files listed here; the licence is /LICENSE.txt.\"\n    }")

file(STRINGS ${STAGE}/packages.txt bundled)
foreach(line IN LISTS bundled)
  string(REPLACE " " ";" line "${line}")
  list(GET line 0 name)
  list(GET line 1 version)
  cdrw_spdx_id(id Package-deb "${name}")
  cdrw_declared_licence(licence ${STAGE}/licences/${name}.txt)
  cdrw_json(licence_json "${licence}")
  # A purl's version has "+" and ":" encoded.
  string(REPLACE "%" "%25" purl_version "${version}")
  string(REPLACE "+" "%2B" purl_version "${purl_version}")
  string(REPLACE ":" "%3A" purl_version "${purl_version}")
  string(APPEND packages_json ",\n    {\n      \"SPDXID\": \"${id}\",\n      \"name\": \"${name}\",\n"
         "      \"versionInfo\": \"${version}\",\n      \"downloadLocation\": \"NOASSERTION\",\n"
         "      \"sourceInfo\": \"Debian's package ${name}, version ${version}\",\n"
         "      \"filesAnalyzed\": false,\n      \"licenseConcluded\": \"NOASSERTION\",\n"
         "      \"licenseDeclared\": ${licence_json},\n"
         "      \"licenseComments\": \"As its copyright file states it: /licences/${name}.txt on the image.\",\n"
         "      \"copyrightText\": \"NOASSERTION\",\n"
         "      \"externalRefs\": [\n        {\n          \"referenceCategory\": \"PACKAGE-MANAGER\",\n"
         "          \"referenceType\": \"purl\",\n"
         "          \"referenceLocator\": \"pkg:deb/debian/${name}@${purl_version}?arch=amd64\"\n        }\n      ]\n"
         "    }")
  string(APPEND relations ",\n    {\"spdxElementId\": \"${main_id}\", \"relationshipType\": \"CONTAINS\", "
         "\"relatedSpdxElement\": \"${id}\"}")
endforeach()

set(files_json "")
set(separator "")
foreach(pair IN LISTS FIRMWARE)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 path)
  list(GET pair 1 name)
  file(SHA1 ${path} sha1)
  file(SHA256 ${path} sha256)
  if(KIND STREQUAL "vendor" AND name MATCHES "recovery\\.bin$")
    set(kind "vendor firmware: the drive vendor's new firmware, its trailer's applicability id changed by the build")
  elseif(KIND STREQUAL "vendor")
    set(kind "vendor firmware: the drive vendor's own file, byte for byte")
  else()
    set(kind "test firmware: made by cdrw-image for the simulated drive; refused on a real PC")
  endif()
  cdrw_spdx_id(id File "${name}")
  string(APPEND files_json "${separator}    {\n      \"SPDXID\": \"${id}\",\n      \"fileName\": \"./${name}\",\n"
         "      \"checksums\": [\n        {\"algorithm\": \"SHA1\", \"checksumValue\": \"${sha1}\"},\n"
         "        {\"algorithm\": \"SHA256\", \"checksumValue\": \"${sha256}\"}\n      ],\n"
         "      \"fileTypes\": [\"BINARY\"],\n      \"licenseConcluded\": \"NOASSERTION\",\n"
         "      \"copyrightText\": \"NOASSERTION\",\n      \"comment\": \"kind ${kind}\"\n    }")
  set(separator ",\n")
  string(APPEND relations ",\n    {\"spdxElementId\": \"${main_id}\", \"relationshipType\": \"CONTAINS\", "
         "\"relatedSpdxElement\": \"${id}\"}")
endforeach()

set(extracted "")
list(REMOVE_DUPLICATES spdx_refs)
list(SORT spdx_refs)
set(separator "")
foreach(ref IN LISTS spdx_refs)
  string(REGEX REPLACE "^LicenseRef-" "" name "${ref}")
  string(APPEND extracted "${separator}    {\n      \"licenseId\": \"${ref}\",\n      \"name\": \"${name}\",\n"
         "      \"extractedText\": \"The licence named ${name} in Debian's copyright file of a package here; "
         "its text is in that file, in /licences/ on the image.\"\n    }")
  set(separator ",\n")
endforeach()

# A namespace of its own for each content, the same for the same content.
string(SHA256 content "${packages_json}${files_json}")
string(SUBSTRING "${content}" 0 16 content)
string(TIMESTAMP created "%Y-%m-%dT%H:%M:%SZ" UTC)
string(CONCAT document "{\n  \"spdxVersion\": \"SPDX-2.3\",\n  \"dataLicense\": \"CC0-1.0\",\n"
             "  \"SPDXID\": \"SPDXRef-DOCUMENT\",\n  \"name\": \"cdrwflash ${VERSION} boot image\",\n"
             "  \"documentNamespace\": \"https://cdrwflash.example.org/spdx/cdrwflash-${VERSION}-${KIND}-${content}\",\n"
             "  \"creationInfo\": {\n    \"created\": \"${created}\",\n"
             "    \"creators\": [\"Tool: cdrwflash-${VERSION}-make-dist\"]\n  },\n"
             "  \"documentDescribes\": [\"${main_id}\"],\n"
             "  \"packages\": [\n${packages_json}\n  ],\n  \"files\": [\n${files_json}\n  ],\n")
if(extracted)
  string(APPEND document "  \"hasExtractedLicensingInfos\": [\n${extracted}\n  ],\n")
endif()
string(APPEND document "  \"relationships\": [\n    {\"spdxElementId\": \"SPDXRef-DOCUMENT\", \"relationshipType\": "
       "\"DESCRIBES\", \"relatedSpdxElement\": \"${main_id}\"}${relations}\n  ]\n}\n")
# Well-formed JSON, or the build stops here.
string(JSON ignored ERROR_VARIABLE json_error LENGTH "${document}" packages)
if(json_error)
  message(FATAL_ERROR "the bill of materials is not JSON: ${json_error}")
endif()
file(WRITE ${SPDX_OUT} "${document}")
file(COPY_FILE ${SPDX_OUT} ${STAGE}/cdrwflash.spdx.json)
