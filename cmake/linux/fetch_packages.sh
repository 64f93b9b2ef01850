#!/usr/bin/env bash
# Fetches Debian packages with apt-get download into CACHE (unless a copy is
# there already) and unpacks each, without installing it, into OUT/NAME/;
# OUT/versions.txt gets "NAME VERSION" for each. A package that cannot be
# had is left out, and the build goes on without it (said on standard
# error).
# With PINNED (a packages.txt) in the environment, the versions it lists.
# Usage: fetch_packages.sh CACHE OUT NAME...
set -euo pipefail
cache=$1 out=$2
shift 2
mkdir -p "$cache" "$out"
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$out" && pwd)
cd "$cache"
. "$here/apt_fetch.sh"
: >"$out/versions.txt.part"
for name in "$@"; do
  rm -rf "${out:?}/$name"
  version=$(pinned "$name")
  deb=$(fetch_deb "$name" "$version")
  if [ -z "$deb" ]; then
    echo "Debian's package $name${version:+ $version} could not be fetched; the boot image is made without it." \
      "apt said:" >&2
    cat download-errors.txt >&2 2>/dev/null || true
    continue
  fi
  mkdir -p "$out/$name"
  dpkg-deb -x "$deb" "$out/$name"
  echo "$name $(dpkg-deb -f "$deb" Version)" >>"$out/versions.txt.part"
done
mv "$out/versions.txt.part" "$out/versions.txt"
