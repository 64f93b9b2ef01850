# cdrwflash-sg on a busy Linux, in the guest (run by init.sh as root in
# /work): the same upgrade four times on a slow CD/DVD drive (scsi_debug,
# each command 0.4 s at the device) from a terminal, calm and then with a
# resize, kill -STOP/-CONT and Ctrl-Z/fg whenever a command is at the
# device (the question about a drive of another kind answered y); once more
# with the kernel's media polling on; then QEMU's drive
# with its disc mounted in another mount namespace. Each run prints what
# busy_run saw, the commands that reached the drive and the screen's
# transcript.
mkdir -p /dev/pts
mount -t devpts devpts /dev/pts || exit 1
insmod /lib/modules/scsi_debug.ko ptype=5 ndelay=400000000 || exit 1
sg=
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
  for d in /sys/class/scsi_generic/*; do
    [ "$(cat $d/device/model 2>/dev/null)" = "scsi_debug      " ] && sg=${d##*/}
  done
  [ -n "$sg" ] && [ -e /dev/$sg ] && ls $d/device/block >/dev/null 2>&1 && break
  usleep 250000
done
[ -n "$sg" ] || { echo "no scsi_debug node"; exit 1; }
sr=$(ls /sys/class/scsi_generic/$sg/device/block)
host=$(ls /sys/class/scsi_generic/$sg/device/scsi_device)
host=${host%%:*}
mount -t tracefs tracefs /sys/kernel/tracing || exit 1
echo 1 >/sys/kernel/tracing/events/scsi/scsi_dispatch_cmd_start/enable

# The kernel's trace of what went to the drive: the program's commands by
# name (the kernel's own media checks come as the timing has them).
upgrade() {
  echo >/sys/kernel/tracing/trace
  echo y | CDRWFLASH_DEVICES=/dev/$1 CDRWFLASH_TRANSCRIPT=/tmp/screen.txt ./busy_run $1 $2 ./cdrwflash-sg 0 anydrive.bin
  echo "status $?"
  echo "at the drive:" $(grep "host_no=$host " /sys/kernel/tracing/trace | sed -n 's/.*cmnd=(\([A-Z_0-9]*\).*/\1/p' |
    grep -E '^(INQUIRY|MODE_SENSE_10|MODE_SELECT_10)$')
  cat /tmp/screen.txt
}

# The first open of the drive's block node reads the disc's capacity: not
# counted.
upgrade $sg none >/dev/null
for signals in none winch stop tstp; do
  echo "== $signals"
  upgrade $sg $signals
done

echo "== media polling"
echo 2000 >/sys/block/$sr/events_poll_msecs
upgrade $sg none
echo "after the run: $(cat /sys/block/$sr/events_poll_msecs)"

echo "== mounted in another mount namespace"
unshare -m sh -c 'mount -t iso9660 -o ro /dev/sr0 /mnt && touch /tmp/mounted && exec sleep 60' &
while [ ! -e /tmp/mounted ]; do usleep 100000; done
echo y | CDRWFLASH_DEVICES=/dev/sg0 ./cdrwflash-sg 0 anydrive.bin
echo "status $?"
kill $!
