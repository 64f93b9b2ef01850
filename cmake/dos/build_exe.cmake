# The build step of CDRWFLSH.EXE, run by the host build:
#   cmake -DDIR=<dos build> -DOUT=<build/CDRWFLSH.EXE> -DTOOL=<cdrw-image>
#         -DIMAGE=<example.bin> -P build_exe.cmake
# A build of its own: not in the parent make's job server, so at most four jobs.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
                        ${CMAKE_COMMAND} --build ${DIR} --parallel 4 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "DOS: CDRWFLSH.EXE did not build (see above)")
endif()
# The load module, then the default image: the MZ header's sizes cover the
# load module only, so DOS does not load the image; the locator finds it in
# the file through argv[0].
file(COPY_FILE ${DIR}/CDRWFLSH.EXE ${OUT}.new)
execute_process(COMMAND ${TOOL} embed ${OUT}.new --image ${IMAGE} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT} ${OUT}.new)
  message(FATAL_ERROR "DOS: the default image could not be embedded into CDRWFLSH.EXE")
endif()
file(RENAME ${OUT}.new ${OUT})
