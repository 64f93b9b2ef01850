#!/usr/bin/env bash
# Wall time of the detection scenario (an ATA disk at primary master, a
# CD-ROM at secondary master) on the simulated PC at max pace and on the
# bare-PC kernel under QEMU, and their ratio. Not a test: a figure.
# Usage: tests/qemu/measure_detection.sh BUILD_DIR [SIM_RUNS] [QEMU_RUNS]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
sim_runs=${2:-50}
qemu_runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
truncate -s 4M disk.img

now() { date +%s.%N; }

start=$(now)
for _ in $(seq "$sim_runs"); do
  CDRWFLASH_MACHINE="$here/machines/detection.toml" CDRWFLASH_SPEED=max "$build/cdrwflash" >/dev/null </dev/null || true
done
sim=$(awk -v a="$start" -v b="$(now)" -v n="$sim_runs" 'BEGIN { print (b - a) / n }')

kernel="$build/cdrwflash.elf"
start=$(now)
for _ in $(seq "$qemu_runs"); do
  timeout -k 5 90 qemu-system-i386 -M pc -accel tcg -nodefaults -vga std -display none -no-reboot \
    -monitor none -device isa-debug-exit,iobase=0xf4,iosize=0x04 -serial file:serial.txt \
    -drive if=none,id=hd,file=disk.img,format=raw -device ide-hd,drive=hd,bus=ide.0,unit=0 \
    -drive if=none,id=cd,media=cdrom -device ide-cd,drive=cd,bus=ide.1,unit=0,ver=2.5+ \
    -kernel "$kernel" -initrd "$kernel" || true
done
qemu=$(awk -v a="$start" -v b="$(now)" -v n="$qemu_runs" 'BEGIN { print (b - a) / n }')

printf 'simulated PC, max pace: %.4f s a run (%d runs)\n' "$sim" "$sim_runs"
printf 'QEMU (TCG):             %.3f s a run (%d runs)\n' "$qemu" "$qemu_runs"
awk -v q="$qemu" -v s="$sim" 'BEGIN { printf "ratio QEMU / simulated: %.0f\n", q / s }'
