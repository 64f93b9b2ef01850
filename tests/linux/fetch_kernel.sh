#!/usr/bin/env bash
# Fetches Debian's kernel image package (the one linux-image-amd64 depends
# on) with apt-get download into CACHE, unless a copy is there already, and
# takes out of it, without installing anything, the kernel and the modules
# the guest loads: OUT/vmlinuz and OUT/modules/NAME.ko. When the kernel can
# boot uncompressed (PVH) and is packed with xz, OUT/vmlinux is the
# unpacked ELF too: QEMU then starts it directly, which spares each boot
# the seconds TCG takes to unpack it.
# Usage: fetch_kernel.sh CACHE OUT MODULE...
# A kernel that cannot be had fails the guest's tests, not the build: this
# says why and leaves OUT/vmlinuz missing.
set -euo pipefail
cache=$1 out=$2
shift 2
mkdir -p "$cache"
cd "$cache"

latest_deb() { ls -t linux-image-*-amd64_*.deb 2>/dev/null | head -n 1 || true; }

download() {
  local name
  name=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }')
  [ -n "$name" ] && apt-get download -q "$name" >/dev/null 2>download-errors.txt
}

deb=$(latest_deb)
if [ -z "$deb" ]; then
  if ! download; then
    if [ "$(id -u)" -eq 0 ]; then
      apt-get update -qq && download || true
    else
      echo "Linux guest: Debian's kernel package could not be fetched. Run:"
      echo "  sudo apt-get update"
      echo "then build again."
    fi
  fi
  deb=$(latest_deb)
fi
if [ -z "$deb" ]; then
  echo "Linux guest: no kernel package in $cache; its tests will fail." >&2
  cat download-errors.txt >&2 2>/dev/null || true
  exit 0
fi

# Only the kernel and the few modules are taken out of the package's files.
rm -rf extract "$out"
mkdir -p extract "$out/modules"
patterns=('*/boot/vmlinuz-*' '*/boot/config-*')
for m in "$@"; do patterns+=("*/$m.ko*"); done
if ! dpkg-deb --fsys-tarfile "$deb" | tar -x -C extract --wildcards "${patterns[@]}"; then
  echo "Linux guest: $deb lacks the kernel or a module; its tests will fail." >&2
  rm -rf extract
  exit 0
fi
cp "$(find extract -path '*/boot/vmlinuz-*' | head -n 1)" "$out/vmlinuz.part"
for m in "$@"; do
  file=$(find extract \( -name "$m.ko" -o -name "$m.ko.xz" \) | head -n 1)
  case "$file" in
    *.ko) cp "$file" "$out/modules/$m.ko" ;;
    *.ko.xz) busybox unxz -c "$file" >"$out/modules/$m.ko" ;;  # busybox insmod takes plain modules
    *) echo "Linux guest: module $m is not in $deb" >&2; rm -rf extract; exit 0 ;;
  esac
done
config=$(find extract -path '*/boot/config-*' | head -n 1)
if grep -qx 'CONFIG_PVH=y' "$config" && grep -qx 'CONFIG_KERNEL_XZ=y' "$config"; then
  # The xz stream inside the bzImage: the first offset of its magic that
  # unpacks to an ELF file.
  for at in $(LC_ALL=C grep -aobUP '\xFD7zXZ\x00' "$out/vmlinuz.part" | cut -d: -f1); do
    tail -c +$((at + 1)) "$out/vmlinuz.part" | xz -dcq >"$out/vmlinux.part" 2>/dev/null || true
    if [ "$(head -c 4 "$out/vmlinux.part" | od -An -c | tr -d ' ')" = '177ELF' ]; then
      mv "$out/vmlinux.part" "$out/vmlinux"
      break
    fi
  done
  rm -f "$out/vmlinux.part"
fi
rm -rf extract
basename "$deb" .deb >"$out/package.txt"
mv "$out/vmlinuz.part" "$out/vmlinuz"
