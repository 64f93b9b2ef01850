#!/bin/busybox sh
# The Linux entry's first process. Everything it needs is in this
# initramfs; it mounts no disk and writes to none. It loads the drivers the
# PC asks for, waits for the drives, turns the kernel's media polling off
# for each CD/DVD drive, runs cdrwflash-sg on the screen (tty1) with the
# words after "--" on the kernel's command line (Ctrl-Alt-Del off
# meanwhile), mirrors the screen's rows to the serial console, and then
# waits for a key to restart the PC, or powers it off.
# The word cdrwflash.rehearsal anywhere on the command line becomes
# CDRWFLASH_REHEARSAL=1 (no menu entry has it: only the emulator tests).
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs dev /dev
# The kernel's own messages would write across the program's screen.
dmesg -n 1
# Ctrl-Alt-Del would reboot at once, a flash half written: until the
# program has ended it only sends init SIGINT, which init takes no notice
# of (a handler, not an ignored signal: the program gets its own).
trap : INT
echo 0 >/proc/sys/kernel/ctrl-alt-del

# The drivers the PC's PCI devices ask for (modprobe -D names them, with
# what they depend on, from modules.alias; a device no alias matches gets
# none), the drive's own, and, with a USB host controller, those of USB
# drives and keyboards. They load in order.txt's order whatever the PC:
# where two drivers match a device (ata_piix, ata_generic), the same one
# takes it, and the SCSI hosts come in the same order. Without
# modules.alias, or when modprobe cannot name even sr_mod, all are loaded.
ln -s . /lib/modules/$(uname -r)
named() {
  echo $(modprobe -aqD "$@" 2>/dev/null | sed -n 's|^insmod .*/\([^/ ]*\)\.ko.*|\1|p')
}
wanted=all
if [ -e /lib/modules/modules.alias ]; then
  found=$(named sr_mod sg $(cat /sys/bus/pci/devices/*/modalias 2>/dev/null))
  case " $found " in *" sr_mod "*) wanted=$found ;; esac
fi
case " $wanted " in
  *" xhci-pci "* | *" ehci-pci "* | *" ohci-pci "* | *" uhci-hcd "*)
    wanted="$wanted $(named usb-storage uas usbhid hid-generic)"
    ;;
esac
for m in $(cat /lib/modules/order.txt); do
  case " $wanted " in
    " all " | *" $m "*) insmod /lib/modules/$m.ko 2>/dev/null ;;
  esac
done

# Both stay open to the end: a tty that no one holds open drops what
# arrives on it.
screen=/dev/tty1
exec 3<>$screen
serial=
if stty -F /dev/ttyS0 115200 -echo >/dev/null 2>&1; then
  serial=/dev/ttyS0
  exec 4<>$serial
fi
say() {
  echo "$1" >&3
  [ -z "$serial" ] || echo "$1" >&4
}

# The words after "--" are this script's arguments, as the kernel split
# them (a quoted word stays one): they go to the program as they are, never
# split or expanded again.
rehearsal=
set -f
for word in $(cat /proc/cmdline); do
  [ "$word" = cdrwflash.rehearsal ] && rehearsal=1
done
set +f
count=$#
for word in "$@"; do
  [ "$word" = cdrwflash.rehearsal ] || set -- "$@" "$word"
done
shift $count

printf '\033[H\033[J' >&3
# SATA and IDE drives are there once their driver is loaded (insmod waits
# for the probing it starts): without a USB host controller nothing more can
# come. USB ones come later (enumeration, then usb-storage's settle delay,
# then the scan): usb-settled asks each hub what is on its ports and ends
# the wait once every device there is enumerated and every USB mass storage
# interface scanned, or after 15 s.
limit=15
say "Waiting for the drives (at most $limit s)..."
if ls -d /sys/bus/usb/devices/usb* >/dev/null 2>&1; then
  usb-settled $limit
fi
# No polling of the drives while the program holds them.
for poll in /sys/block/sr*/events_poll_msecs; do
  [ -e "$poll" ] && echo 0 >"$poll"
done

cd /work
# stdin is the screen's keyboard, and the screen its controlling terminal
# (Ctrl-C reaches the program).
[ -z "$serial" ] || export CDRWFLASH_TRANSCRIPT=$serial
[ -z "$rehearsal" ] || export CDRWFLASH_REHEARSAL=1
setsid -c ./cdrwflash-sg "$@" <$screen >$screen 2>&1
status=$?
echo 1 >/proc/sys/kernel/ctrl-alt-del
# The program led the screen's session: its end hung the screen up, and
# what was open on it before is dead. Opened again, it works.
exec 3<>$screen

# Keys typed before now do not count.
while read -rs -n 1 -t 0.1 key <&3; do :; done
[ -z "$serial" ] || while read -rs -n 1 -t 0.1 key <&4; do :; done
minutes=5
say ""
say "The program ended with status $status."
say "Press a key to restart."
say "Without a key the PC powers off in $minutes minutes."
rm -f /tmp/key
(read -rs -n 1 key <&3 && : >/tmp/key) &
[ -z "$serial" ] || (read -rs -n 1 key <&4 && : >/tmp/key) &
seconds=0
while [ ! -e /tmp/key ] && [ $seconds -lt $((minutes * 60)) ]; do
  sleep 1
  seconds=$((seconds + 1))
done
if [ -e /tmp/key ]; then
  reboot -f
fi
poweroff -f
