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

# The ports are mapped explicitly: COM1 and COM2 lead nowhere of this machine's.
export COBALTINE_COM1=none COBALTINE_COM2=none

# The image fills the type, whose size the program itself tells ("Type: 24C64 (8192 bytes)").
size=$("$bin/cobaltine" info -t "$chip" -p "sim:timing=fast,chip=$chip" | sed -n 's/^Type: .* (\([0-9]*\) bytes)$/\1/p')
[[ -n $size ]] || { echo "gang-ratio.sh: no size for $chip" >&2; exit 1; }
head -c "$size" /dev/urandom >"$work/image.bin"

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
