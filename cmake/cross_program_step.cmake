# The build step of a cross-built program in the host build (the bare-PC
# kernel, the DOS program, the Windows programs):
#   cmake -DDIR=<sub-build> -DPROGRAM=<file in DIR> -DOUT=<build/...>
#         -DTOOL=<cdrw-image> -DIMAGE=<example.bin> -DPLATFORM=pc|dos|win
#         -DON_FAILURE=WARNING|FATAL_ERROR [-DALSO=<another program in DIR>]
#         -DSTRIP=<strip> -DOBJCOPY=<objcopy>
#         -P cross_program_step.cmake
# With WARNING a program that does not build fails its tests (they find no
# program) instead of the host build, so the simulated PC and every other
# test stay usable; with FATAL_ERROR it fails the host build.
if(PLATFORM STREQUAL "pc")
  set(label "bare PC")
elseif(PLATFORM STREQUAL "win")
  set(label "Windows")
else()
  set(label "DOS")
endif()
if(ON_FAILURE STREQUAL "WARNING")
  set(consequence "; its tests will fail")
endif()

# A build of its own: not in the parent make's job server, so at most four jobs.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
                        ${CMAKE_COMMAND} --build ${DIR} --parallel 4 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT} ${DIR}/${PROGRAM})
  if(ALSO)
    file(REMOVE ${DIR}/${ALSO})
  endif()
  message(${ON_FAILURE} "${label}: ${PROGRAM} did not build (see above)${consequence}")
  return()
endif()
# Beside the simulated PC's program: the program with the default image after
# it (the loader does not load it; the locator finds it in the file). An ELF
# program goes there as it is shipped, stripped; its debug information stays
# beside it as OUT.debug (gdb's symbol-file, with the program of DIR).
file(READ ${DIR}/${PROGRAM} magic LIMIT 4 HEX)
if(magic STREQUAL "7f454c46")
  execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${DIR}/${PROGRAM} ${OUT}.debug RESULT_VARIABLE result)
  if(result EQUAL 0)
    execute_process(COMMAND ${STRIP} -o ${OUT}.new ${DIR}/${PROGRAM} RESULT_VARIABLE result)
  endif()
  if(NOT result EQUAL 0)
    file(REMOVE ${OUT} ${OUT}.new)
    message(${ON_FAILURE} "${label}: ${PROGRAM} could not be stripped${consequence}")
    return()
  endif()
else()
  file(COPY_FILE ${DIR}/${PROGRAM} ${OUT}.new)
endif()
execute_process(COMMAND ${TOOL} embed ${OUT}.new --image ${IMAGE} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT} ${OUT}.new)
  message(${ON_FAILURE} "${label}: the default image could not be embedded into ${PROGRAM}${consequence}")
  return()
endif()
# An unchanged program keeps its time stamp, so what is made from it (the
# boot image, the DOS bundle) is not made again.
if(EXISTS ${OUT})
  file(SHA256 ${OUT} old)
  file(SHA256 ${OUT}.new new)
  if(old STREQUAL new)
    file(REMOVE ${OUT}.new)
    return()
  endif()
endif()
file(RENAME ${OUT}.new ${OUT})
