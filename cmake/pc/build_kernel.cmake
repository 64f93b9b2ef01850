# The build step of the bare-PC kernel, run by the host build. A kernel that
# does not build fails its tests (they find no kernel) instead of the host
# build: the simulated PC and every other test stay usable.
#   cmake -DDIR=<pc build> -DOUT=<build/cdrwflash.elf> -DTOOL=<cdrw-image>
#         -DIMAGE=<example.bin> -P build_kernel.cmake
# A build of its own: not in the parent make's job server, so at most four jobs.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
                        ${CMAKE_COMMAND} --build ${DIR} --parallel 4 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT} ${DIR}/cdrwflash.elf ${DIR}/pc_selftest.elf)
  message(WARNING "bare PC: the kernel did not build (see above); its tests will fail")
  return()
endif()
# Beside the simulated PC's program: the kernel with the default image.
file(COPY_FILE ${DIR}/cdrwflash.elf ${OUT}.new)
execute_process(COMMAND ${TOOL} embed ${OUT}.new --image ${IMAGE} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT} ${OUT}.new)
  message(WARNING "bare PC: the default image could not be embedded into the kernel; its tests will fail")
  return()
endif()
# An unchanged kernel keeps its time stamp, so what is made from it (the boot
# image) is not made again.
if(EXISTS ${OUT})
  file(SHA256 ${OUT} old)
  file(SHA256 ${OUT}.new new)
  if(old STREQUAL new)
    file(REMOVE ${OUT}.new)
    return()
  endif()
endif()
file(RENAME ${OUT}.new ${OUT})
