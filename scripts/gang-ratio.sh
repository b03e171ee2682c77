#!/usr/bin/env bash
# Gang programming against one box: the wall time of `cobaltine program` on four box
# emulators at 9600 baud (each on its own pseudo-terminal) divided by that on one.
# Usage: scripts/gang-ratio.sh [BUILD_DIR] [CHIP]   (defaults: build, 24c04)
set -euo pipefail
build=${1:-build}
chip=${2:-24c04}
bin=$build/bin
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a box and returns its terminal, the first line it prints.
start_box() {
  local n=$1
  mkfifo "$work/out$n"
  "$bin/cobaltine-box" "chip=$chip" "image=$work/chip$n.bin" >"$work/out$n" &
  pids+=($!)
  local path
  read -r path <"$work/out$n"
  echo "$path"
}

ports=()
for n in 1 2 3 4; do ports+=("$(start_box "$n")"); done
size=$(case $chip in 24c00) echo 16;; 24c01) echo 128;; 24c02) echo 256;; 24c04) echo 512;;
       24c08) echo 1024;; 24c16) echo 2048;; 24c32) echo 4096;; *) echo 512;; esac)
head -c "$size" /dev/urandom >"$work/image.bin"

# The ports are mapped explicitly: COM1 and COM2 lead nowhere of this machine's.
export COBALTINE_COM1=none COBALTINE_COM2=none
seconds() { date +%s.%N; }

t0=$(seconds)
"$bin/cobaltine" program "$work/image.bin" -t "$chip" -q -p "${ports[0]}" >/dev/null
t1=$(seconds)
"$bin/cobaltine" program "$work/image.bin" -t "$chip" -q -p "${ports[0]}" -p "${ports[1]}" \
  -p "${ports[2]}" -p "${ports[3]}" >/dev/null
t2=$(seconds)

awk -v t0="$t0" -v t1="$t1" -v t2="$t2" -v chip="$chip" 'BEGIN {
  one = t1 - t0; four = t2 - t1
  printf "program %s at 9600 baud: one box %.2f s, four boxes at once %.2f s, ratio %.2f\n", chip, one, four, four / one
}'
