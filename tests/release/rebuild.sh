#!/usr/bin/env bash
# The media made again as someone else would make them, and compared.
#
#   rebuild.sh build SOURCE WORK JOBS UMASK CACHE [SETTING=VALUE...]
# copies the checkout SOURCE (its files, not its build folders) to another
# path under WORK, and runs `make dist` there (JOBS jobs, a fresh build
# folder WORK/build of its own) under another umask, locale and time zone,
# with SOURCE_DATE_EPOCH as the first build takes it (the environment's,
# else the last commit's) and the make SETTINGs (SERVICE=..., NEW=...).
# Debian's packages come from CACHE, the first build's download folder.
#
#   rebuild.sh compare FIRST SECOND
# compares the two build folders' dist/SHA256SUMS; on a difference it names
# the first file that differs and, inside it, the first member that does
# (with diffoscope when it is installed).
set -euo pipefail

build() {
  local source=$1 work=$2 jobs=$3 mask=$4 cache=$5
  shift 5
  local copy=$work/another/path/to/the/checkout out=$work/build
  rm -rf "$work"
  mkdir -p "$copy" "$out/linux/cache"
  if git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
    git -C "$source" ls-files -z -co --exclude-standard |
      tar -C "$source" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$copy" -xf -
  else
    tar -C "$source" --exclude='./build*' -cf - . | tar -C "$copy" -xf -
  fi
  local epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)}
  cp "$cache"/*.deb "$out/linux/cache/" 2>/dev/null || true
  # The copy has no git history: the date is SOURCE_DATE_EPOCH's alone.
  # Tests and benchmarks off, as a person making media may have them: the
  # media must not depend on them (the first build has them on).
  (
    umask "$mask"
    export TZ=XYZ-14 LC_ALL=C.UTF-8 LANG=C.UTF-8
    [ -z "$epoch" ] || export SOURCE_DATE_EPOCH=$epoch
    unset MAKEFLAGS MFLAGS MAKELEVEL
    cmake -S "$copy" -B "$out" -DCDRW_BUILD_TESTS=OFF -DCDRW_BUILD_BENCH=OFF >/dev/null
    make -C "$copy" dist JOBS="$jobs" BUILD_DIR="$out" "$@"
  )
}

# FILE's members, one "SHA256  PATH" line each, by the file's kind.
members() {
  local file=$1 into=$2
  mkdir -p "$into"
  into=$(cd "$into" && pwd)
  case "$file" in
    *.iso) xorriso -osirrox on -indev "$file" -extract / "$into" >/dev/null 2>&1 ;;
    *.zip) unzip -qo "$file" -d "$into" ;;
    *.deb) dpkg-deb -x "$file" "$into" && dpkg-deb -e "$file" "$into/DEBIAN" ;;
    *) cp "$file" "$into/" ;;
  esac
  (cd "$into" && find . -type f | LC_ALL=C sort | xargs -r sha256sum)
  case "$file" in
    *.deb) echo "listing: $(dpkg-deb -c "$file" | sha256sum)" ;;
    *.zip) echo "listing: $(zipinfo -v "$file" | grep -v '^Archive:' | sha256sum)" ;;
  esac
  # The initramfs inside a boot image: its members, then their modes,
  # owners and dates.
  local initrd=$into/boot/linux/initrd.img
  if [ -f "$initrd" ]; then
    mkdir -p "$into.initrd"
    (cd "$into.initrd" && zstd -dcq "$initrd" | cpio -id --quiet --no-absolute-filenames --nonmatching 'dev/*' 2>/dev/null &&
      find . -type f | LC_ALL=C sort | xargs -r sha256sum | sed 's|  \./|  boot/linux/initrd.img:|') || true
    echo "initrd.img listing: $(zstd -dcq "$initrd" | cpio -itv --quiet 2>/dev/null | sha256sum)"
  fi
}

compare() {
  local first=$1 second=$2
  local a b
  a=$(cat "$first/generated/source_date_epoch.txt" 2>/dev/null || true)
  b=$(cat "$second/generated/source_date_epoch.txt" 2>/dev/null || true)
  if [ "$a" != "$b" ]; then
    echo "The two builds are dated otherwise (SOURCE_DATE_EPOCH $a and $b): a commit between them?"
    exit 1
  fi
  if cmp -s "$first/dist/SHA256SUMS" "$second/dist/SHA256SUMS"; then
    echo "Made again, the same bytes:"
    cat "$second/dist/SHA256SUMS"
    return 0
  fi
  echo "Made again, the media differ:"
  diff "$first/dist/SHA256SUMS" "$second/dist/SHA256SUMS" || true
  local name
  name=$(diff <(sort -k2 "$first/dist/SHA256SUMS") <(sort -k2 "$second/dist/SHA256SUMS") |
    awk '/^[<>]/ { print $3; exit }' || true)
  echo "The first file that differs: $name"
  local work=$second/compare
  rm -rf "$work"
  if command -v diffoscope >/dev/null; then
    diffoscope --text - "$first/dist/$name" "$second/dist/$name" | head -n 200 || true
  else
    members "$first/dist/$name" "$work/first" >"$work.first.txt"
    members "$second/dist/$name" "$work/second" >"$work.second.txt"
    # The first member that differs, then those inside it (the initramfs's).
    local members
    members=$(diff "$work.first.txt" "$work.second.txt" |
      awk '/^[<>]/ { $1 = ""; $2 = ""; sub(/^ +/, ""); if (!seen[$0]++) print }' | head -n 10 || true)
    if [ -n "$members" ]; then
      echo "The first member of $name that differs: $(echo "$members" | head -n 1)"
      echo "The members that differ:"
      echo "$members"
    else
      echo "Every member of $name is the same: its own structure differs (dates, order, ids)"
    fi
    diff "$work.first.txt" "$work.second.txt" | head -n 40 || true
  fi
  exit 1
}

"$@"
