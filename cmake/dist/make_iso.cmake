# Makes the hybrid boot image (BIOS and UEFI x86-64, CD and USB stick): the
# files in a fresh folder, the menu as /boot/grub/grub.cfg, the
# Linux entries as /boot/grub/linux.cfg with the kernel and its initramfs
# under /boot/linux, the licences and manifest of what it bundles from
# Debian, then grub-mkrescue.
#   cmake -DMKRESCUE=<grub-mkrescue> -DSTAGE=<folder> -DCONFIG=<grub.cfg>
#         -DLINUX_CONFIG=<linux.cfg> -DKERNEL_DIR=<dir> -DINITRD=<file>
#         -DEFI_DIR=<dir> -DBUNDLED=<bundled.sh> -DVERSION=<version>
#         -DFILES="<path>|<path on the disc>;..." -DVOLID=<volume id> -DOUT=<iso>
#         -DEPOCH=<SOURCE_DATE_EPOCH> [-DFAKETIME=<faketime>] [-DPINNED=<packages.txt>]
#         -DSPDX=<spdx.cmake> -DSPDX_OUT=<cdrwflash.spdx.json> -DKIND=test|vendor
#         -DSTATIC_PACKAGES="<package>;..."
#         -P make_iso.cmake
# The same bytes from the same files: every date on the disc (xorriso's
# all_file_dates: SOURCE_DATE_EPOCH alone sets only the volume's), in its
# EFI system partition and in the volume's UUID (which GRUB searches the
# disc by) is EPOCH; the partition's serial is made of it too. grub-mkrescue
# takes the UUID from the clock, so it runs under faketime at EPOCH.
# UEFI boots Debian's signed shim, which starts Debian's signed GRUB, so
# Secure Boot may stay on. Without those packages (they could not be
# fetched), grub-mkrescue's own unsigned GRUB is the UEFI side. Without the
# kernel, the Linux entries are left out.
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
# A FAT file system keeps local times: those of UTC.
set(ENV{TZ} UTC)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/boot/grub ${STAGE}/.disk)
foreach(pair IN LISTS FILES)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 path)
  list(GET pair 1 name)
  file(COPY_FILE ${path} ${STAGE}/${name})
endforeach()
file(COPY_FILE ${CONFIG} ${STAGE}/boot/grub/grub.cfg)
# Signed GRUB finds the disc by this file.
file(WRITE ${STAGE}/.disk/info "cdrwflash ${VERSION}\n")

set(installed grub-common grub-pc-bin busybox-static)
if(EXISTS ${KERNEL_DIR}/vmlinuz AND EXISTS ${INITRD})
  file(MAKE_DIRECTORY ${STAGE}/boot/linux)
  file(COPY_FILE ${KERNEL_DIR}/vmlinuz ${STAGE}/boot/linux/vmlinuz)
  file(COPY_FILE ${INITRD} ${STAGE}/boot/linux/initrd.img)
  file(COPY_FILE ${LINUX_CONFIG} ${STAGE}/boot/grub/linux.cfg)
  # What cdrwflash-sg in the initramfs has linked in.
  list(APPEND installed ${STATIC_PACKAGES})
else()
  message(WARNING "boot image: no Linux kernel (Debian's package could not be fetched), so no Linux entries")
  file(WRITE ${STAGE}/boot/grub/linux.cfg "# No Linux entries: the image was made without the kernel.\n")
endif()

set(platforms --directory=/usr/lib/grub/i386-pc)
set(efi_boot)
if(EXISTS ${EFI_DIR}/shim-signed AND EXISTS ${EFI_DIR}/grub-efi-amd64-signed)
  # The EFI system partition: shim as the removable-media boot file, signed
  # GRUB (its CD/USB build) and the MOK manager beside it.
  set(efi_img ${STAGE}/boot/efi.img)
  math(EXPR serial "${EPOCH} & 0xFFFFFFFF" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "" serial "${serial}")
  set(boot_files
      "${EFI_DIR}/shim-signed/usr/lib/shim/shimx64.efi.signed|BOOTX64.EFI"
      "${EFI_DIR}/grub-efi-amd64-signed/usr/lib/grub/x86_64-efi-signed/gcdx64.efi.signed|grubx64.efi")
  if(EXISTS ${EFI_DIR}/shim-helpers-amd64-signed)
    list(APPEND boot_files "${EFI_DIR}/shim-helpers-amd64-signed/usr/lib/shim/mmx64.efi.signed|mmx64.efi")
  endif()
  set(commands
      "mformat -C -T 16384 -h 2 -s 32 -N ${serial} -i ${efi_img} ::"
      "mmd -i ${efi_img} ::/EFI ::/EFI/BOOT")
  foreach(pair IN LISTS boot_files)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 path)
    list(GET pair 1 name)
    list(APPEND commands "mcopy -i ${efi_img} ${path} ::/EFI/BOOT/${name}")
  endforeach()
  foreach(command IN LISTS commands)
    separate_arguments(command UNIX_COMMAND "${command}")
    execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "the EFI system partition (mtools):\n${output}")
    endif()
  endforeach()
  # After grub-mkrescue's own options: an El Torito entry for UEFI and a GPT
  # partition of the same image, for a USB stick.
  set(efi_boot -boot_image any next -boot_image any efi_path=/boot/efi.img
               -boot_image any efi_boot_part=--efi-boot-image)
else()
  message(WARNING "boot image: Debian's signed shim or GRUB could not be fetched; UEFI boots unsigned GRUB "
                  "(Secure Boot must be off)")
  # Every platform GRUB is installed for: i386-pc and x86_64-efi.
  set(platforms)
  list(APPEND installed grub-efi-amd64-bin)
endif()

execute_process(COMMAND ${BUNDLED} ${STAGE} ${KERNEL_DIR} ${EFI_DIR} ${installed}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the licences of the bundled packages:\n${output}")
endif()

# The bill of materials, of the firmware files and packages.txt.
set(FIRMWARE)
foreach(pair IN LISTS FILES)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 1 name)
  if(name MATCHES "^boot/[a-z]+\\.bin$")
    list(APPEND FIRMWARE "${STAGE}/${name}|${name}")
  endif()
endforeach()
include(${SPDX})

set(clock)
if(FAKETIME)
  string(TIMESTAMP date "%Y-%m-%d %H:%M:%S" UTC)
  set(clock ${CMAKE_COMMAND} -E env TZ=UTC FAKETIME_ONLY_CMDS=grub-mkrescue ${FAKETIME} -f "${date}")
else()
  message(WARNING "boot image: faketime is not installed, so its volume UUID is the time it is made "
                  "(Debian's package faketime)")
endif()
if(PINNED)
  execute_process(COMMAND ${BUNDLED} --compare ${PINNED} ${STAGE}/packages.txt OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(output)
    message(WARNING "${output}")
  endif()
endif()
execute_process(COMMAND ${clock} ${MKRESCUE} ${platforms} --locales= --themes= -o ${OUT}.new ${STAGE}
                        -- -volid ${VOLID} -volume_date all_file_dates =${EPOCH} ${efi_boot}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT}.new)
  message(FATAL_ERROR "grub-mkrescue failed:\n${output}")
endif()
file(RENAME ${OUT}.new ${OUT})
