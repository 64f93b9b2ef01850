#!/usr/bin/env bash
# Makes the guest's initramfs, an uncompressed newc cpio: busybox, the init
# script, the kernel modules in their load order, and FILEs in /work (the
# programs under test and their data). fakeroot gives the archive root's
# ownership and its /dev/console node without any rights on the host.
# Usage: make_initramfs.sh OUT INIT BUSYBOX MODULES_DIR "MODULE..." FILE...
set -euo pipefail
out=$1 init=$2 busybox=$3 modules=$4 order=$5
shift 5
for m in $order; do
  if [ ! -f "$modules/$m.ko" ]; then
    echo "Linux guest: no kernel modules (the kernel package was not fetched); its tests will fail." >&2
    exit 0
  fi
done
root=$out.root
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc,mnt,lib/modules,work}
cp "$busybox" "$root/bin/busybox"
cp "$init" "$root/init"
chmod 755 "$root/init" "$root/bin/busybox"
for m in $order; do
  cp "$modules/$m.ko" "$root/lib/modules/"
  echo "$m" >>"$root/lib/modules/order.txt"
done
for f in "$@"; do cp "$f" "$root/work/"; done
chmod -R a+rX "$root/work"
chmod 1777 "$root/tmp"
# An unprivileged user for the refusal scenarios.
printf 'root:x:0:0:root:/root:/bin/sh\nuser:x:1000:1000:user:/work:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nuser:x:1000:\n' >"$root/etc/group"
(cd "$root" && fakeroot sh -c 'chown -R 0:0 . && mknod -m 600 dev/console c 5 1 && find . | LC_ALL=C sort | cpio -o -H newc --quiet') >"$out.part"
rm -rf "$root"
mv "$out.part" "$out"
