#!/usr/bin/env bash
# Fetches Debian's kernel image package (the one linux-image-amd64 depends
# on) with apt-get download into CACHE, unless a copy is there already, and
# takes out of it, without installing anything, the kernel and the modules
# named with what they depend on: OUT/vmlinuz, OUT/modules/NAME.ko and
# OUT/modules/modules.dep. When the kernel can
# boot uncompressed (PVH) and is packed with xz, OUT/vmlinux is the
# unpacked ELF too: QEMU then starts it directly, which spares each boot
# the seconds TCG takes to unpack it.
# OUT/copyright is the package's licence file.
# With PINNED (a packages.txt) in the environment, the kernel package and
# version it lists.
# Usage: fetch_kernel.sh CACHE OUT MODULE...
# A kernel that cannot be had fails the guest's tests, not the build: this
# says why and leaves OUT/vmlinuz missing.
set -euo pipefail
cache=$1 out=$2
shift 2
mkdir -p "$cache"
cd "$cache"

. "$(dirname "$0")/apt_fetch.sh"
rm -f download-errors.txt
# The kernel package linux-image-amd64 depends on, or the one pinned
# (PINNED, a packages.txt, in the environment).
kernel=$( [ -z "${PINNED:-}" ] || awk '$1 ~ /^linux-image-/ { print $1; exit }' "$PINNED")
if [ -n "$kernel" ]; then
  deb=$(fetch_deb "$kernel" "$(pinned "$kernel")")
else
  deb=$(ls -t linux-image-*-amd64_*.deb 2>/dev/null | head -n 1 || true)
fi
if [ -z "$deb" ] && [ -z "$kernel" ]; then
  name() { apt-cache depends linux-image-amd64 2>>download-errors.txt | awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }' || true; }
  kernel=$(name)
  [ -n "$kernel" ] || [ "$(id -u)" -ne 0 ] || { apt-get update -qq >/dev/null 2>>download-errors.txt || true; kernel=$(name); }
  deb=$(fetch_deb "$kernel")
fi
if [ -z "$deb" ]; then
  echo "Linux guest: no kernel package ${kernel:-(apt names none)} in $cache; its tests will fail. apt said:" >&2
  cat download-errors.txt >&2 2>/dev/null || true
  exit 0
fi

# Only the kernel and the modules are taken out of the package's files: the
# ones named and, round by round, those their .modinfo says they depend on
# (the package has no modules.dep; busybox depmod writes one for the set at
# the end, which tells the load order).
rm -rf extract "$out"
mkdir -p extract "$out/modules"
dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -E '\.ko(\.xz)?$' >extract/contents.txt || true
# A module's name as the kernel writes it: dashes and underscores alike.
key() { echo "$1" | tr - _; }
path_of() {
  awk -v want="$(key "$1")" '{ b = $0; sub(/.*\//, "", b); sub(/\.xz$/, "", b); sub(/\.ko$/, "", b); gsub(/-/, "_", b)
                               if (b == want) { print; exit } }' extract/contents.txt
}
patterns=('*/boot/vmlinuz-*' '*/boot/config-*' '*/usr/share/doc/*/copyright')
wanted=("$@")
taken=()
while [ ${#wanted[@]} -gt 0 ]; do
  for m in "${wanted[@]}"; do
    file=$(path_of "$m")
    if [ -z "$file" ]; then
      echo "Linux guest: module $m is not in $deb" >&2
      rm -rf extract
      exit 0
    fi
    patterns+=("$file")
    taken+=("$(key "$m")")
  done
  rm -rf extract/boot extract/lib extract/usr
  if ! dpkg-deb --fsys-tarfile "$deb" | tar -x -C extract --wildcards "${patterns[@]}"; then
    echo "Linux guest: $deb lacks the kernel or a module; its tests will fail." >&2
    rm -rf extract
    exit 0
  fi
  next=()
  for f in $(find extract -name '*.ko.xz'); do busybox unxz "$f"; done  # busybox insmod takes plain modules
  for f in $(find extract -name '*.ko'); do
    for d in $(tr '\0' '\n' <"$f" | grep -a -m 1 '^depends=' | cut -d= -f2 | tr , ' '); do
      case " ${taken[*]} ${next[*]} " in *" $(key "$d") "*) ;; *) next+=("$(key "$d")") ;; esac
    done
  done
  wanted=("${next[@]}")
done
cp "$(find extract -path '*/boot/vmlinuz-*' | head -n 1)" "$out/vmlinuz.part"
cp "$(find extract -path '*/usr/share/doc/*/copyright' | head -n 1)" "$out/copyright"
version=$(ls extract/lib/modules | head -n 1)
busybox depmod -b extract "$version"
for f in $(find extract -name '*.ko'); do cp "$f" "$out/modules/"; done
# modules.dep by file name: "NAME: DEPENDENCY...", the dependencies in the
# reverse of their load order.
sed -e 's|[^ :]*/||g' -e 's|\.ko||g' "extract/lib/modules/$version/modules.dep" >"$out/modules/modules.dep"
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
