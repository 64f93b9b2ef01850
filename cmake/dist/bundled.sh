#!/usr/bin/env bash
# What the boot image bundles from Debian, for its /licences folder and its
# manifest: OUT/licences/NAME.txt (each package's copyright file, and
# GPL-2.txt) and
# OUT/packages.txt ("NAME VERSION", one a line). The kernel and the signed
# EFI pieces come from the packages fetched into the build folder
# (KERNEL_DIR, as fetch_kernel.sh leaves it, and EFI_DIR, as
# fetch_packages.sh does); the others are the build machine's own
# installed packages the image is made with (INSTALLED...).
# Usage: bundled.sh OUT KERNEL_DIR EFI_DIR INSTALLED...
#        bundled.sh --compare PINNED NEW: what NEW (a packages.txt) has
#        otherwise than PINNED (another one), a line for each package.
set -euo pipefail
if [ "$1" = --compare ]; then
  LC_ALL=C join -a 1 -a 2 -e '(none)' -o 0,1.2,2.2 <(LC_ALL=C sort "$2") <(LC_ALL=C sort "$3") |
    awk '$2 != $3 { if (!n++) print "The boot image differs from the one whose packages.txt is pinned:"
                    printf "  %s %s pinned, %s in this build\n", $1, $2, $3 }'
  exit 0
fi
out=$1 kernel=$2 efi=$3
shift 3
mkdir -p "$out/licences"
: >"$out/packages.txt"
if [ -f "$kernel/package.txt" ]; then
  # NAME_VERSION_ARCH, as the package file is named.
  IFS=_ read -r name version arch <"$kernel/package.txt"
  echo "$name $version" >>"$out/packages.txt"
  cp "$kernel/copyright" "$out/licences/$name.txt"
fi
if [ -f "$efi/versions.txt" ]; then
  while read -r name version; do
    echo "$name $version" >>"$out/packages.txt"
    cp "$efi/$name/usr/share/doc/$name/copyright" "$out/licences/$name.txt"
  done <"$efi/versions.txt"
fi
for name in "$@"; do
  version=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null || true)
  [ -n "$version" ] || continue
  echo "$name $version" >>"$out/packages.txt"
  cp "/usr/share/doc/$name/copyright" "$out/licences/$name.txt"
done
# The licence Linux and busybox are under, which their copyright files name.
[ ! -f /usr/share/common-licenses/GPL-2 ] || cp /usr/share/common-licenses/GPL-2 "$out/licences/GPL-2.txt"
LC_ALL=C sort -o "$out/packages.txt" "$out/packages.txt"
