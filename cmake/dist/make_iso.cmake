# Makes the hybrid boot image: the files in a fresh folder, the menu as
# /boot/grub/grub.cfg, then grub-mkrescue (BIOS GRUB only: the kernel needs
# a PC BIOS and VGA text mode).
#   cmake -DMKRESCUE=<grub-mkrescue> -DSTAGE=<folder> -DCONFIG=<grub.cfg>
#         -DFILES="<path>|<path on the disc>;..." -DVOLID=<volume id> -DOUT=<iso>
#         -P make_iso.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/boot/grub)
foreach(pair IN LISTS FILES)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 path)
  list(GET pair 1 name)
  file(COPY_FILE ${path} ${STAGE}/${name})
endforeach()
file(COPY_FILE ${CONFIG} ${STAGE}/boot/grub/grub.cfg)
execute_process(COMMAND ${MKRESCUE} --directory=/usr/lib/grub/i386-pc --locales= --themes= -o ${OUT}.new ${STAGE}
                        -- -volid ${VOLID}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT}.new)
  message(FATAL_ERROR "grub-mkrescue failed:\n${output}")
endif()
file(RENAME ${OUT}.new ${OUT})
