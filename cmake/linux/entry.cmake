# The boot image's Linux entry: Debian's signed kernel, taken out of its
# package (fetched with apt-get download into build/linux/cache, never
# installed), and an initramfs made here of busybox-static, the kernel
# modules a CD/DVD drive needs to appear as a SCSI generic node, init.sh,
# cdrwflash-sg, service.bin and the recovery image. The Linux tests boot the
# same kernel. A kernel that cannot be fetched leaves the entry out of the
# boot image and fails the Linux tests, not the build.
set(CDRW_LINUX_DIR ${CMAKE_BINARY_DIR}/linux)
set(CDRW_LINUX_KERNEL_DIR ${CDRW_LINUX_DIR}/kernel)
set(CDRW_LINUX_KERNEL ${CDRW_LINUX_KERNEL_DIR}/vmlinuz)
set(CDRW_LINUX_INITRD ${CDRW_LINUX_DIR}/entry/initrd.img)
# What the modules are for, each with what it depends on: USB host
# controllers, and USB keyboards, since the USB drivers end the firmware's
# keyboard emulation; SATA (AHCI and the older SATA chips), IDE (PIIX, the
# generic driver and the PATA chips of common boards), the CD/DVD drive
# and its SCSI generic node, and USB enclosures (usb-storage and UAS). The
# entry loads, in this order, those the PC's PCI devices ask for (init.sh).
# The host controllers come first: their ports are powered and the devices
# on them enumerated while the ATA drivers load. usb-storage comes after
# those, so the SCSI hosts of the ATA controllers are made (and their drives
# scanned: insmod waits for it) before any USB one, and its own settle delay
# (1 s) runs while the CD/DVD and SCSI generic drivers load; these take the
# ATA drives first, so the drives stay in the order SATA/IDE, then USB.
set(CDRW_ENTRY_MODULES
    xhci-pci ehci-pci ohci-pci uhci-hcd
    usbhid hid-generic
    ahci ata_piix ata_generic
    pata_ali pata_amd pata_artop pata_atiixp pata_atp867x pata_cmd64x pata_efar pata_hpt366 pata_hpt37x
    pata_it8213 pata_it821x pata_jmicron pata_marvell pata_mpiix pata_netcell pata_ns87415 pata_oldpiix
    pata_pdc2027x pata_pdc202xx_old pata_rdc pata_sch pata_serverworks pata_sil680 pata_sis pata_triflex
    pata_via
    sata_mv sata_nv sata_promise sata_qstor sata_sil sata_sil24 sata_sis sata_svw sata_sx4 sata_uli sata_via
    sata_vsc
    usb-storage uas
    sr_mod sg)
# The Linux tests' guest has isofs too (a disc to mount) and scsi_debug (a
# CD/DVD drive whose commands take as long as a test wants).
set(CDRW_GUEST_ONLY_MODULES isofs scsi_debug)
find_program(CDRW_BUSYBOX busybox)
# The modules taken out change with the lists: a build folder made before
# takes them out again.
file(CONFIGURE OUTPUT ${CDRW_LINUX_DIR}/modules.txt CONTENT "${CDRW_ENTRY_MODULES} ${CDRW_GUEST_ONLY_MODULES}\n")

# A rebuild of given media takes the versions their packages.txt lists.
set(CDRW_DEBIAN_PINNED "" CACHE FILEPATH
    "A boot image's packages.txt: fetch those versions of Debian's packages and say where this build has others")
set(pinned_env ${CMAKE_COMMAND} -E env PINNED=${CDRW_DEBIAN_PINNED})
set(pinned_file)
if(CDRW_DEBIAN_PINNED)
  set(pinned_file ${CDRW_DEBIAN_PINNED})
endif()

add_custom_command(OUTPUT ${CDRW_LINUX_KERNEL}
  COMMAND ${pinned_env} ${CMAKE_SOURCE_DIR}/cmake/linux/fetch_kernel.sh ${CDRW_LINUX_DIR}/cache ${CDRW_LINUX_KERNEL_DIR}
          ${CDRW_ENTRY_MODULES} ${CDRW_GUEST_ONLY_MODULES}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/linux/fetch_kernel.sh ${CMAKE_SOURCE_DIR}/cmake/linux/apt_fetch.sh
          ${CDRW_LINUX_DIR}/modules.txt ${pinned_file}
  COMMENT "Linux: Debian's kernel package"
  VERBATIM)
add_custom_target(cdrw_linux_kernel DEPENDS ${CDRW_LINUX_KERNEL})

# cdrwflash-sg stripped, then its default image embedded again (stripping
# drops what follows the ELF sections).
set(entry_program ${CDRW_LINUX_DIR}/entry/cdrwflash-sg)
add_custom_command(OUTPUT ${entry_program}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CDRW_LINUX_DIR}/entry
  COMMAND ${CMAKE_STRIP} -o ${entry_program} $<TARGET_FILE:cdrwflash-sg>
  COMMAND cdrw-image embed ${entry_program} --image ${CDRW_EXAMPLE_IMAGE}
  DEPENDS cdrwflash-sg cdrw-image ${CDRW_EXAMPLE_IMAGE} cdrw_firmware_data
  VERBATIM)

# The wait for USB drives, in /bin.
set(entry_settle ${CDRW_LINUX_DIR}/entry/usb-settled)
add_custom_command(OUTPUT ${entry_settle}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CDRW_LINUX_DIR}/entry
  COMMAND ${CMAKE_STRIP} -o ${entry_settle} ${CDRW_USB_SETTLED}
  DEPENDS usb-settled ${CDRW_USB_SETTLED}
  VERBATIM)

string(REPLACE ";" " " entry_roots "${CDRW_ENTRY_MODULES}")
add_custom_command(OUTPUT ${CDRW_LINUX_INITRD}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CDRW_LINUX_DIR}/entry
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CDRW_SOURCE_DATE_EPOCH}
          ${CMAKE_SOURCE_DIR}/cmake/linux/make_initramfs.sh --zstd --bin ${entry_settle} ${CDRW_LINUX_INITRD}
          ${CMAKE_SOURCE_DIR}/cmake/linux/init.sh
          ${CDRW_BUSYBOX} ${CDRW_LINUX_KERNEL_DIR}/modules "${entry_roots}"
          ${entry_program} ${CDRW_SERVICE_BIN} ${CDRW_RECOVERY_IMAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/linux/make_initramfs.sh ${CMAKE_SOURCE_DIR}/cmake/linux/init.sh
          ${CDRW_LINUX_KERNEL} ${entry_program} ${entry_settle} ${CDRW_SERVICE_BIN} ${CDRW_RECOVERY_IMAGE} ${CDRW_SOURCE_DATE_FILE}
          cdrw_firmware_data cdrw_recovery
  COMMENT "Linux entry: the initramfs"
  VERBATIM)
add_custom_target(cdrw_linux_entry DEPENDS ${CDRW_LINUX_INITRD})
add_dependencies(cdrw_linux_entry cdrw_linux_kernel cdrw_firmware_data cdrw_recovery)

# The UEFI side under Secure Boot: Debian's signed shim (and its MOK
# manager) and signed GRUB, fetched and unpacked the same way.
set(CDRW_EFI_PACKAGES ${CDRW_LINUX_DIR}/efi)
add_custom_command(OUTPUT ${CDRW_EFI_PACKAGES}/versions.txt
  COMMAND ${pinned_env} ${CMAKE_SOURCE_DIR}/cmake/linux/fetch_packages.sh ${CDRW_LINUX_DIR}/cache ${CDRW_EFI_PACKAGES}
          shim-signed shim-helpers-amd64-signed grub-efi-amd64-signed
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/linux/fetch_packages.sh ${CMAKE_SOURCE_DIR}/cmake/linux/apt_fetch.sh
          ${pinned_file}
  COMMENT "UEFI: Debian's signed shim and GRUB"
  VERBATIM)
add_custom_target(cdrw_efi_packages DEPENDS ${CDRW_EFI_PACKAGES}/versions.txt)
