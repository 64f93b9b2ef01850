#!/bin/busybox sh
# The guest's first process. Its arguments (after "--" on the kernel's
# command line) are who runs the command, "root" or "user", then the command;
# its environment carries the command line's other NAME=VALUE words. It loads
# the drivers, runs the command in /work with no input and prints, on the
# serial console, the command's standard output and standard error between
# markers, its status and the guest's uptime, then powers the PC off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs dev /dev
# Each module waits for the probing it starts, so the drives exist after it.
# scsi_debug is the test's to load, with the drive it wants.
for m in $(cat /lib/modules/order.txt); do
  [ $m = scsi_debug ] && continue
  insmod /lib/modules/$m.ko || echo "@@@ insmod $m failed"
done
who=$1
shift
cd /work
read up idle </proc/uptime
echo "@@@ ready $up"
if [ "$who" = user ]; then
  su user -c "$*" </dev/null >/tmp/stdout 2>/tmp/stderr
else
  sh -c "$*" </dev/null >/tmp/stdout 2>/tmp/stderr
fi
status=$?
read up idle </proc/uptime
echo "@@@ stdout"
cat /tmp/stdout
echo "@@@ stderr"
cat /tmp/stderr
echo "@@@ status $status $up"
poweroff -f
