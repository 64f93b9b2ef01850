#!/usr/bin/env bash
# Installs the Debian packages the build needs, or says how to.
# Usage: scripts/deps.sh [extra package ...]
set -euo pipefail
# The host build and its tests; clang and lld cross-build the bare-PC kernel
# and the fuzzers (libclang-rt-14-dev brings libFuzzer and the sanitizers'
# runtimes); QEMU boots the kernel in its tests, and GRUB's tools make the
# disc image one of them boots from.
packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev libtomlplusplus-dev libcli11-dev
          clang lld libclang-rt-14-dev qemu-system-x86 grub-pc-bin grub-common xorriso mtools "$@")
packages+=(dosbox nodejs)  # the DOS program under DOSBox, and under DOSBox-X in Node
command -v npm >/dev/null || packages+=(npm)  # DOSBox-X's npm package (some Node builds bring npm along)
packages+=(llvm)  # llvm-objcopy: the DOS program's MZ file from its linked ELF file
packages+=(busybox-static fakeroot cpio xz-utils zstd)  # the Linux guest: its initramfs (the entry's packed with zstd), its kernel unpacked (the kernel comes from apt-get download)
packages+=(grub-efi-amd64-bin ovmf)  # the boot image's UEFI side (unsigned GRUB when Debian's signed one cannot be fetched) and its UEFI tests
packages+=(tmux asciinema)  # the live screen's tests: small terminals, resizes, recordings replayed
packages+=(libc6-dev musl-tools)  # cdrwflash-sg links statically: libc.a; the Linux entry's usb-settled with musl
packages+=(libsystemd-dev dbus-daemon)  # the packaged cdrwflash-sg asks logind through sd-bus to keep the machine up; its test's bus
packages+=(nlohmann-json3-dev gtkwave libxml2-utils)  # cdrw-trace's JSON; its tests read the VCD and the SVG
packages+=(clang-format)  # one formatting style: make format, and its check in make test
packages+=(mingw-w64 wine64 zip)  # the Windows programs, their tests under Wine, their zip
packages+=(dpkg-dev lintian man-db unzip)  # make dist's Debian package (dpkg-shlibdeps), its checks, the DOS bundle's test
packages+=(zip faketime gpg gpg-agent)  # reproducible media: the DOS bundle's zip, GRUB's clock; SHA256SUMS signed
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages. Run:"
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}"
  exit 1
fi
