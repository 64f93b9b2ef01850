#!/usr/bin/env bash
# Makes an initramfs, a newc cpio: busybox, the init script,
# the kernel modules named with what they depend on in their load order
# (MODULES_DIR/modules.dep, as fetch_kernel.sh writes it, gives
# /lib/modules/order.txt), busybox's modules.dep and modules.alias of those
# modules beside them (for modprobe), each --bin PROGRAM in /bin, and FILEs
# in /work. With --user there is an unprivileged user too (uid 1000); with
# --zstd the archive is compressed (the kernel unpacks it). fakeroot gives
# the archive root's ownership and its /dev/console node without any rights
# on the host. The same files give the same bytes: the entries in name
# order, with fixed modes, dated SOURCE_DATE_EPOCH (when it is set), no inode
# numbers (cpio --reproducible), depmod's lines sorted (it writes them in the
# order the folder lists its files), no name or time in the zstd frame.
# Usage: make_initramfs.sh [--user] [--zstd] [--bin PROGRAM]... OUT INIT BUSYBOX MODULES_DIR "MODULE..." FILE...
set -euo pipefail
user=0 zstd=0 bins=()
while :; do
  case "$1" in
    --user) user=1 ;;
    --bin) bins+=("$2"); shift ;;
    --zstd) zstd=1 ;;
    *) break ;;
  esac
  shift
done
out=$1 init=$2 busybox=$3 modules=$4 roots=$5
shift 5
if [ ! -f "$modules/modules.dep" ]; then
  echo "Linux guest: no kernel modules (the kernel package was not fetched); its tests will fail." >&2
  exit 0
fi
# Each module after what it depends on, once; modules.dep lists a module's
# dependencies in the reverse of their load order.
order=()
add() {
  local m=$1 deps d
  case " ${order[*]} " in *" $m "*) return ;; esac
  deps=$(awk -v m="$m" -F': *' '$1 == m { print $2 }' "$modules/modules.dep")
  if [ ! -f "$modules/$m.ko" ]; then
    echo "Linux guest: module $m was not taken out of the kernel package" >&2
    exit 1
  fi
  for d in $(echo "$deps" | tr ' ' '\n' | tac); do add "$d"; done
  order+=("$m")
}
for m in $roots; do add "$m"; done
root=$out.root
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc,mnt,lib/modules,work}
cp "$busybox" "$root/bin/busybox"
cp "$init" "$root/init"
chmod 755 "$root/init" "$root/bin/busybox"
for b in "${bins[@]}"; do cp "$b" "$root/bin/"; done
for m in "${order[@]}"; do
  cp "$modules/$m.ko" "$root/lib/modules/"
  echo "$m" >>"$root/lib/modules/order.txt"
done
# busybox depmod wants a kernel version's folder; any version will do.
depmod=$out.depmod
rm -rf "$depmod"
mkdir -p "$depmod/lib/modules/0.0.0"
cp "$root"/lib/modules/*.ko "$depmod/lib/modules/0.0.0/"
"$busybox" depmod -b "$depmod" 0.0.0
for f in modules.dep modules.alias; do
  LC_ALL=C sort "$depmod/lib/modules/0.0.0/$f" >"$root/lib/modules/$f"
done
rm -rf "$depmod"
for f in "$@"; do cp "$f" "$root/work/"; done
printf 'root:x:0:0:root:/root:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\n' >"$root/etc/group"
if [ $user = 1 ]; then
  printf 'user:x:1000:1000:user:/work:/bin/sh\n' >>"$root/etc/passwd"
  printf 'user:x:1000:\n' >>"$root/etc/group"
fi
# Modes as the build's umask gave them, made the same everywhere.
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -perm -u+x -exec chmod 755 {} +
find "$root" -type f ! -perm -u+x -exec chmod 644 {} +
chmod 1777 "$root/tmp"
redate=true
[ -z "${SOURCE_DATE_EPOCH:-}" ] || redate="find . -exec touch -h -d @$SOURCE_DATE_EPOCH {} +"
(cd "$root" && fakeroot sh -c "chown -R 0:0 . && mknod -m 600 dev/console c 5 1 && $redate &&
                               find . | LC_ALL=C sort | cpio -o -H newc --quiet --reproducible") >"$out.part"
rm -rf "$root"
if [ $zstd = 1 ]; then
  # From a file, whose size then is in the frame: the window is no larger
  # than the archive (the kernel allocates it to unpack).
  zstd --ultra -22 -q -f "$out.part" -o "$out.zst"
  mv "$out.zst" "$out.part"
fi
mv "$out.part" "$out"
